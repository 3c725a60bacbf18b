/*
 * Drives one translation of documents from files on disk to the units read back from their working
 * files. The constructors write or take the documents, and start() builds the state, the
 * working-file builds and the run model on them. translate() then waits until the completion
 * callback has raised the counter, after which the lookup methods read the results. Settings and
 * the translation memory are shared by the whole process, so later runs meet what earlier ones
 * left there.
 */
#include "support/DocumentRun.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"

#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;

void useMemoryRunSettings()
{
    Settings::updateShared([](Settings &settings) {
        settings.apiKey = u"sk-memory-runs-key"_s;
        settings.batchSize = 10;
        settings.concurrencyLimit = 1;
        settings.maxAttempts = 1;
        settings.scoreThreshold = 8;
        settings.backtranslationEnabled = false;
        settings.translationMemoryEnabled = true;
    });
}

DocumentRun::DocumentRun(const QTemporaryDir &dir, const QString &name, const QByteArray &text,
                         Constants::Language target)
    : DocumentRun(dir, {{name, text}}, target)
{}

DocumentRun::DocumentRun(const QTemporaryDir &dir, const QList<std::pair<QString, QByteArray>> &documents,
                         Constants::Language target)
    : language(target)
{
    QList<FilePtr> written;
    for (const auto &[name, text] : documents) {
        QFile source(dir.filePath(name));
        // An open failure or a short write returns before start(), so run stays null and
        // translate() answers false.
        if (!source.open(QIODevice::WriteOnly) || source.write(text) != text.size())
            return;
        written.append(std::make_shared<File>(name, QUrl::fromLocalFile(source.fileName())));
    }
    start(written);
}

DocumentRun::DocumentRun(const QList<FilePtr> &documents, Constants::Language target)
    : language(target)
{
    start(documents);
}

void DocumentRun::start(const QList<FilePtr> &documents)
{
    files = documents;
    // With no documents this is a null pointer rather than an out-of-range access.
    file = files.value(0);
    state->setFiles(files);
    state->setSelectedLanguages({language});
    builds = std::make_unique<WorkingFileBuilds>(state.get());
    // The run model and the builds get plain pointers to objects declared before them, which are
    // therefore destroyed after them. The callback captures this, so the object must stay at its
    // address.
    run = std::make_unique<TranslationViewModel>(
        state, builds.get(), std::make_shared<ParlvaneClient>(), [this] { ++completions; }, [] {}, [] {});
}

bool DocumentRun::translate(bool retry)
{
    if (!run)
        return false;
    // Counted before the start, so a completion reported during the call itself is not missed.
    const int before = completions;
    retry ? run->retryFailedUnits() : run->startTranslation();
    return QTest::qWaitFor([&] { return completions > before; }, memoryRunTimeoutMs);
}

QList<XLIFFTranslationUnit> DocumentRun::units(const FilePtr &document) const
{
    QList<XLIFFTranslationUnit> all;
    for (const XLIFFFile &element : XLIFFDocument::read(document->xliffPaths().value(language)).files)
        all += element.body.translationUnits;
    return all;
}

std::optional<XLIFFTranslationUnit> DocumentRun::unitWith(const QString &text, FilePtr document) const
{
    for (const XLIFFTranslationUnit &unit : units(document ? document : file)) {
        if (unit.source.contains(text))
            return unit;
    }
    return std::nullopt;
}

UnifiedReviewViewModel::EditorUnit DocumentRun::editorUnit(const QString &unitId, FilePtr document) const
{
    document = document ? document : file;
    return {unitId, document, language, document->xliffPaths().value(language)};
}

std::optional<TMEntry> remembered(const QString &source, Constants::Language target)
{
    return TranslationMemoryManager::shared().lookup(source, u"en-US"_s, Constants::rawValue(target));
}
