#include "Drellin/ViewModels/WorkingFileBuilds.h"

#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Services/XLIFFService.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/TranslationParameters/TokenUnitTranslationParameter.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/TranslationErrorType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;
using Constants::Language;

namespace {

// True when the working file lies directly inside the session store's working folder, the only
// place working files are read from and overwritten; one recorded elsewhere is built again.
bool liesInWorkingFolder(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString folder =
        QDir::cleanPath(QDir(TranslationSessionManager::shared().xliffDirectory()).absolutePath());
    const QFileInfo info(QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()));
    return QDir::cleanPath(info.absolutePath()) == folder;
}

} // namespace

WorkingFileBuilds::WorkingFileBuilds(WizardState *state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    // The work pool stays free for previews and catalogue languages.
    m_pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount() / 2));
    connect(m_state, &WizardState::filesChanged, this, &WorkingFileBuilds::schedule);
    connect(m_state, &WizardState::selectedLanguagesChanged, this, &WorkingFileBuilds::schedule);
    // A catalogue's source language became known; on a later turn, since this owner's own changes
    // of what is being prepared are announced by the same signal, and once for all the changes
    // of a turn: choosing a language marks every file of the run at once.
    connect(m_state, &WizardState::preparingChanged, this, [this] {
        if (std::exchange(m_schedulePosted, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_schedulePosted = false;
                schedule();
            },
            Qt::QueuedConnection);
    });
}

WorkingFileBuilds::~WorkingFileBuilds()
{
    m_retired = true;
    m_queue.clear();
    m_pool.waitForDone();
}

std::optional<Constants::TokenUnit> WorkingFileBuilds::tokenUnitOf(const File &file)
{
    const auto type = file.type();
    if (type == Constants::TextMimeType::markdown || type == Constants::TextMimeType::xcstrings ||
        type == Constants::TextMimeType::googleDoc)
        return std::nullopt;
    return TokenUnitTranslationParameter::of(*file.configuration());
}

void WorkingFileBuilds::buildMissing()
{
    if (m_retired)
        return;
    for (const FilePtr &file : m_state->files()) {
        for (const Language language : Constants::allLanguages()) {
            const Build build{file, language};
            if (m_state->selectedLanguages().contains(language) && !hasWorkingFile(build) &&
                !m_queue.contains(build) && !m_running.contains(build))
                m_queue.append(build);
        }
    }
    schedule();
}

bool WorkingFileBuilds::isSettled() const
{
    return m_queue.isEmpty() && m_running.isEmpty();
}

void WorkingFileBuilds::whenSettled(QObject *context, std::function<void()> done)
{
    if (m_retired)
        return;
    if (isSettled())
        QTimer::singleShot(0, context, std::move(done));
    else
        m_waits.append({context, std::move(done)});
}

void WorkingFileBuilds::retire()
{
    m_retired = true;
    m_queue.clear();
    m_waits.clear();
    if (m_running.isEmpty())
        deleteLater();
}

QSet<const File *> WorkingFileBuilds::runFiles() const
{
    QSet<const File *> files;
    for (const FilePtr &file : m_state->files())
        files.insert(file.get());
    return files;
}

bool WorkingFileBuilds::isWanted(const Build &build, const QSet<const File *> &runFiles) const
{
    return !m_retired && runFiles.contains(build.file.get()) &&
           m_state->selectedLanguages().contains(build.language);
}

bool WorkingFileBuilds::hasWorkingFile(const Build &build) const
{
    const auto path = build.file->xliffPaths().constFind(build.language);
    return path != build.file->xliffPaths().cend() && liesInWorkingFolder(path.value());
}

bool WorkingFileBuilds::isRunning(const FilePtr &file) const
{
    return std::any_of(m_running.cbegin(), m_running.cend(),
                       [&file](const Build &build) { return build.file == file; });
}

void WorkingFileBuilds::schedule()
{
    if (m_retired)
        return;
    // The queue holds a build for every file and chosen language, and this runs after each
    // build: the run's files are looked up in a set.
    const QSet<const File *> files = runFiles();
    m_queue.removeIf([&](const Build &build) { return !isWanted(build, files); });
    // One conversion of a file at a time: its languages share one skeleton.
    for (qsizetype index = 0; index < m_queue.size() && m_running.size() < m_pool.maxThreadCount();) {
        const Build build = m_queue.at(index);
        if (isRunning(build.file) || m_state->isDetectingSourceLanguage(build.file->id())) {
            ++index;
            continue;
        }
        m_queue.removeAt(index);
        start(build);
    }
    showBusyFiles();
    if (!isSettled())
        return;
    const QList<Wait> waits = std::exchange(m_waits, {});
    for (const Wait &wait : waits) {
        if (wait.context)
            wait.done();
    }
}

void WorkingFileBuilds::start(const Build &build)
{
    const File &file = *build.file;
    const std::optional<QString> output =
        TranslationSessionManager::shared().workingFilePath(file.id(), build.language);
    if (!output) {
        fail(build, u"the file id is not usable as a working-file name"_s);
        return;
    }
    const QUrl target = QUrl::fromLocalFile(*output);
    m_running.append(build);
    // The skeleton folder is looked up here, before conversions on several threads use it.
    SkeletonService::shared().skeletonsDirectory();
    // Everything read from the file is read here; only the conversion runs on the worker thread.
    runInBackground(
        &m_pool, this,
        [strategy = XLIFFStrategyFactory::strategy(file.type(), file.configuration()), source = file.url(),
         target, sourceLanguage = file.configuration()->sourceLanguage(), language = build.language,
         tokenUnit = tokenUnitOf(file)]() -> Outcome {
            try {
                XLIFFService service;
                service.setStrategy(strategy);
                return {service.writeXLIFF(source, target, sourceLanguage, language, tokenUnit),
                        std::nullopt};
            } catch (...) {
                return {0, TranslationErrorType::errorTexts(std::current_exception()).localizedDescription};
            }
        },
        [this, build, target](const Outcome &outcome) { finish(build, target, outcome); });
}

void WorkingFileBuilds::finish(const Build &build, const QUrl &target, const Outcome &outcome)
{
    m_running.removeOne(build);
    if (!isWanted(build, runFiles())) {
        // Removed, or its run replaced, while it was built: nothing of it is kept.
        if (outcome.units > 0)
            QFile::remove(target.toLocalFile());
    } else if (outcome.error) {
        fail(build, *outcome.error);
    } else if (outcome.units > 0) {
        build.file->xliffPaths().insert(build.language, target);
        build.file->xliffUnitCounts().insert(build.language, outcome.units);
        // The run's records name every working file: a quit right after this keeps it known.
        m_state->noteWorkingFilesChanged();
    }
    if (m_retired && m_running.isEmpty())
        deleteLater();
    schedule();
}

void WorkingFileBuilds::fail(const Build &build, const QString &reason)
{
    ConsoleLine::print(u"Error building XLIFF for "_s % build.file->name() % u" to "_s %
                       Constants::rawValue(build.language) % u": "_s % reason);
    Q_EMIT failed(build.file, build.language, reason);
}

void WorkingFileBuilds::showBusyFiles()
{
    QSet<QString> busy;
    for (const QList<Build> *builds : {&m_queue, &m_running}) {
        for (const Build &build : *builds)
            busy.insert(build.file->id());
    }
    for (const QString &id : m_busy - busy)
        m_state->setBuilding(id, false);
    for (const QString &id : busy - m_busy)
        m_state->setBuilding(id, true);
    m_busy = busy;
}
