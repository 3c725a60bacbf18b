// A string catalogue of many keys into many languages through the window's own run model, the
// real service, its workers and the OpenAI stand-in answering at once: whether the run reaches
// its end, how long each language took, and the longest time the window's event loop did not
// answer. A run that has not ended after `limit` minutes is reported as stopped.
//
// Usage: bench_catalogue_run [keys, 20000 when not given] [limit in minutes, 60 when not given]
//
// Everything it writes goes to a temporary home of its own; it runs itself inside a D-Bus
// session of its own with a throw-away keyring for the API key.

#include "BenchTiming.h"
#include "ReviewBenchRun.h"
#include "ServiceBench.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/Language.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace Qt::StringLiterals;
using Constants::Language;

namespace {

// A catalogue of `keys` keys, each a short sentence of an app's interface; every tenth holds a
// number to fill in.
QByteArray catalogue(int keys)
{
    QJsonObject strings;
    for (int key = 0; key < keys; ++key) {
        const QString value = key % 10 == 0 ? u"You have %lld unread messages in folder %1."_s.arg(key)
                                             : u"Open the settings of item %1 and check its name."_s.arg(key);
        strings.insert(u"screen.item.%1"_s.arg(key),
                       QJsonObject{{u"localizations"_s,
                                    QJsonObject{{u"en"_s, QJsonObject{{u"stringUnit"_s,
                                                                       QJsonObject{{u"state"_s, u"translated"_s},
                                                                                   {u"value"_s, value}}}}}}}});
    }
    return QJsonDocument(QJsonObject{{u"sourceLanguage"_s, u"en"_s}, {u"strings"_s, strings}, {u"version"_s, u"1.0"_s}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("LIRN_BENCH_SESSION")) {
        ServiceBench::runInOwnSession(argc, argv);
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A short path: the service's socket lies below it.
    QTemporaryDir scratch(QDir::tempPath() + u"/bcr-XXXXXX"_s);
    if (!ServiceBench::prepareTranslatingHome(scratch))
        return 1;
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const int keys = arguments.size() > 0 ? arguments.at(0).toInt() : 20000;
    const int limitMinutes = arguments.size() > 1 ? arguments.at(1).toInt() : 60;

    QProcess fake;
    const int port = ServiceBench::startCountingStandIn(fake, u"sk-bench-catalogue-run"_s);
    if (port <= 0)
        return 1;

    QList<Language> languages;
    for (const QString &code : {u"ar"_s, u"bn"_s, u"ca"_s, u"cs"_s, u"da"_s, u"fr"_s, u"hr"_s, u"nl"_s,
                                u"zh-Hans"_s, u"zh-Hant"_s})
        languages.append(*Constants::languageFromCode(code));
    const QString name = u"Localizable.xcstrings"_s;
    const QString path = QDir(scratch.path()).filePath(name);
    FileAccess::writeAtomically(path, catalogue(keys));
    auto file = std::make_shared<File>(name, QUrl::fromLocalFile(path));
    file->configuration()->buildTranslationParameters(file->type());
    auto state = std::make_shared<WizardState>();
    state->setFiles({file});
    state->setSelectedLanguages(QSet<Language>(languages.cbegin(), languages.cend()));
    std::printf("%d keys into %lld languages through the service and the window's run model\n", keys,
                qlonglong(languages.size()));

    bool ended = false;
    WorkingFileBuilds builds(state.get());
    TranslationViewModel run(state, &builds, std::make_shared<ParlvaneClient>(), [&] { ended = true; }, [] {}, [] {});
    // Each language's job ends when the completed count has grown by its units.
    QElapsedTimer whole;
    QElapsedTimer language;
    qint64 reported = 0;
    QObject::connect(&run, &TranslationViewModel::completedCountChanged, [&] {
        if (run.completedCount() / keys > reported / keys) {
            std::printf("language %lld of %lld done after %.1f s\n", run.completedCount() / keys,
                        qlonglong(languages.size()), double(language.elapsed()) / 1000);
            language.restart();
        }
        reported = run.completedCount();
    });
    const QDeadlineTimer limit(qint64(limitMinutes) * 60 * 1000);
    whole.start();
    language.start();
    const double stall = BenchTiming::longestStall([&] { run.startTranslation(); },
                                                   [&] { return ended || run.translationError() || limit.hasExpired(); });
    if (!ended && !run.translationError()) {
        std::printf("STOPPED: after %d minutes the run stands at %lld of %lld units\n", limitMinutes,
                    run.completedCount(), run.totalCount());
        return 1;
    }
    std::printf("the run ended after %.1f s: %lld completed, %lld failed of %lld%s\n", double(whole.elapsed()) / 1000,
                run.completedCount(), run.failedCount(), run.totalCount(),
                run.translationError() ? qPrintable(u", error: "_s + run.translationError()->message()) : "");
    std::printf("longest stall: %.0f ms\n", stall);
    std::printf("requests answered: %d\n", ServiceBench::requestsAnswered(port));
    fake.terminate();
    fake.waitForFinished();
    return run.failedCount() == 0 && !run.translationError() ? 0 : 1;
}
