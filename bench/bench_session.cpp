// A big run's session: plain texts translated into some languages, every unit judged and
// back-translated, recorded as the window records it. Prints the session's size on disk, and,
// through the application's own window, the longest time its event loop does not answer from
// Continue on the recovery card until the card has gone (the session read, the run continued),
// then until the review step it continued in has loaded its units; how long the session's save of
// an edit saved in the review takes; and from quitting (the window going right after another
// saved edit) until it has gone, then how long the session's last save takes after that, off the
// window.
//
// Usage: bench_session [<MB>x<languages> ..., 50x2 and 5x18 when none are given]
//
// Everything it writes goes to a temporary home of its own.

#include "BenchTiming.h"
#include "BigText.h"
#include "ReviewBenchRun.h"
#include "WindowBench.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;
using Constants::Language;

namespace {

constexpr double stallGoalMs = 100;
// The process ends this long at most after its window has gone.
constexpr double lastSaveGoalMs = 2000;

// A text of `megabytes` translated into `languages`: its working files in the session store's
// working folder, every unit translated, judged with feedback and reasoning, and back-translated.
FilePtr translatedText(const QTemporaryDir &folder, int megabytes, const QList<Language> &languages)
{
    const QString source = folder.filePath(u"manual-%1MB.txt"_s.arg(megabytes));
    // About a hundred bytes a sentence, as in ordinary prose.
    FileAccess::writeAtomically(
        source,
        BigText::manual(
            qint64(megabytes) << 20,
            " of the manual explains one more step of the set-up, and what to check before the next."));
    auto file = std::make_shared<File>(QFileInfo(source).fileName(), QUrl::fromLocalFile(source));
    for (Language language : languages) {
        const QString path = *TranslationSessionManager::shared().workingFilePath(file->id(), language);
        XLIFFStrategyFactory::strategy(file->type())
            ->writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(path), Language::enUS, language,
                         Constants::TokenUnit::sentence);
        XLIFFDocument document = XLIFFDocument::read(QUrl::fromLocalFile(path));
        File::UnitScores scores;
        qint64 position = 0;
        for (XLIFFTranslationUnit &unit : document.files[0].body.translationUnits) {
            unit.target = Constants::name(language) + u": "_s + unit.source;
            scores.insert(unit.id, UnitQualityScore(unit.id, position++ % 11, u"Fine."_s, u"Reads well."_s, 1,
                                                    unit.source));
        }
        FileAccess::writeAtomically(path, document.xmlData());
        file->xliffPaths().insert(language, QUrl::fromLocalFile(path));
        file->qualityScores().insert(language, scores);
    }
    return file;
}

qint64 sessionBytes()
{
    qint64 bytes = 0;
    const QDir folder(TranslationSessionManager::shared().sessionsDirectory());
    for (const QFileInfo &info : folder.entryInfoList(QDir::Files))
        bytes += info.size();
    return bytes;
}

bool measure(int megabytes, int languageCount)
{
    QTemporaryDir folder;
    QList<Language> all = Constants::allLanguages();
    all.removeAll(Language::enUS);
    const QList<Language> languages = all.mid(0, languageCount);
    // A documentation set of a given size is many small texts; its units and working files are
    // as many as one text's of that size.
    const FilePtr file = translatedText(folder, megabytes, languages);
    qint64 units = 0;
    for (const File::UnitScores &scores : file->qualityScores())
        units += scores.size();

    // The run is recorded as the window records it, and left as a quit leaves it.
    {
        auto state = std::make_shared<WizardState>();
        state->setFiles({file});
        state->setSelectedLanguages(QSet<Language>(languages.cbegin(), languages.cend()));
        SessionRecorder recorder(state, std::nullopt);
        recorder.setRunFinished(true);
        recorder.flush();
    }
    SessionRecorder::finishSaves();
    std::printf("%d MB into %d languages: %lld units\n", megabytes, languageCount, units);
    std::printf("session on disk: %.1f MB\n", double(sessionBytes()) / (1 << 20));

    // The next start offers the run; Continue until the card has gone.
    std::unique_ptr<MainWindow> window = WindowBench::openWindow();
    TranslationWizard *wizard = window->wizard();
    if (!wizard->recoveryLayer()) {
        std::printf("the run was not offered\n");
        return false;
    }
    // Until the card has gone, the session read and the run continued; then until the review
    // step it continued in has loaded its units.
    const double continueStall =
        BenchTiming::longestStall([wizard] { wizard->continueFromSession(*wizard->recoverySession()); },
                                  [wizard] { return !wizard->recoveryLayer(); });
    const double reviewStall =
        BenchTiming::longestStall([] {},
                                  [wizard] {
                                      auto *review =
                                          qobject_cast<ReviewContainerView *>(wizard->currentPage());
                                      return review && !review->viewModel().isLoadingUnits() &&
                                             !review->viewModel().allUnits().isEmpty();
                                  });
    std::printf("continue stall: %.0f ms\n", continueStall);
    std::printf("review load stall after it: %.0f ms\n", reviewStall);
    BenchTiming::paint(*window);

    // A saved edit of one unit in the review: how long the session's save takes once the working
    // file holds it, the saves Continue made done first.
    wizard->sessionRecorder()->flush();
    // The end of the last save reaches the recorder before the edit.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
    const XLIFFUnitContext edited = review->viewModel().allUnits().at(review->viewModel().allUnits().size() / 2);
    const UnifiedReviewViewModel::EditorUnit unit{edited.xliffUnitId(), edited.file(), edited.targetLanguage(),
                                                  edited.file()->xliffPaths().value(edited.targetLanguage())};
    QElapsedTimer clock;
    const auto saveEdit = [&](const QString &text) {
        UnifiedReviewViewModel::Save save = review->viewModel().saveTranslation(unit, text);
        while (!save.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        clock.start();
    };
    {
        bool saved = false;
        const QMetaObject::Connection connection =
            QObject::connect(wizard->sessionRecorder(), &SessionRecorder::saved, [&saved] { saved = true; });
        saveEdit(edited.translatedText + u" (edited)"_s);
        while (!saved)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QObject::disconnect(connection);
        std::printf("saved edit: session save %.0f ms\n", double(clock.nsecsElapsed()) / 1e6);
    }

    // Another saved edit, and the window goes at once, as Quit makes it go.
    saveEdit(edited.translatedText + u" (edited again)"_s);
    window.reset();
    const double quitStall = double(clock.nsecsElapsed()) / 1e6;
    SessionRecorder::finishSaves();
    std::printf("quit stall: %.0f ms\n", quitStall);
    const double lastSave = double(clock.nsecsElapsed()) / 1e6 - quitStall;
    std::printf("last save after the window went: %.0f ms (goal %.0f ms)\n", lastSave, lastSaveGoalMs);

    for (const TranslationSession &session : TranslationSessionManager::shared().loadAllSessions())
        TranslationSessionManager::shared().deleteSession(session.id);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    ReviewBenchRun::useTemporaryHome(home);
    QApplication app(argc, argv);
    QList<std::pair<int, int>> runs;
    for (const QString &argument : QApplication::arguments().mid(1)) {
        const QStringList parts = argument.split(u'x');
        if (parts.size() == 2)
            runs.append({parts.at(0).toInt(), parts.at(1).toInt()});
    }
    if (runs.isEmpty())
        runs = {{50, 2}, {5, 18}};
    std::printf("goal: every stall %.0f ms\n", stallGoalMs);
    for (const auto &[megabytes, languages] : std::as_const(runs)) {
        if (!measure(megabytes, languages))
            return 1;
    }
    return 0;
}
