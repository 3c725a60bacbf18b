#include "FileSelectionViewModel.h"

#include "Drellin/Services/GoogleDocService.h"
#include "Drellin/Services/Integrations/GoogleService.h"
#include "Drellin/Services/OAuthService.h"
#include "Drellin/Utilities/ApplicationActivation.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/FieldChange.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

using Constants::TextMimeType;

namespace {

// How long after the application becomes active again an import still waiting for the
// picker's answer is given up: the user came back without picking.
constexpr int activationGraceMs = 2000;

const QString googleDocMimeType = QStringLiteral("application/vnd.google-apps.document");

// The document's title names its file, in a folder of its own inside the texts folder, so
// that two documents of the same title are two files. A title that would reach outside that
// folder is not a file name there, and its write fails like any other.
QString documentPath(const QString &title)
{
    const QString name = title + QStringLiteral(".json");
    if (title.contains(u'/') || title.contains(QChar(0)))
        throw FileAccessError(FileAccessError::Code::writeFailed, name,
                              QStringLiteral("the document title is not a valid file name"));
    const QDir folder(OwnFiles::textsFolder());
    const QString own = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Made here, never taken over: a folder of that name already there is not this document's.
    if (!folder.mkdir(own) || !FileAccess::makePrivateFolder(folder.filePath(own)))
        throw FileAccessError(FileAccessError::Code::writeFailed, folder.filePath(own),
                              QStringLiteral("the folder could not be made"));
    return folder.filePath(own + u'/' + name);
}

} // namespace

void FileSelectionViewModel::setIsProcessingGoogleDoc(bool processing)
{
    if (assignChanged(m_isProcessingGoogleDoc, processing))
        Q_EMIT isProcessingGoogleDocChanged();
}

void FileSelectionViewModel::setGoogleDocError(const std::optional<QString> &error)
{
    if (assignChanged(m_googleDocError, error))
        Q_EMIT googleDocErrorChanged();
}

void FileSelectionViewModel::startGoogleDocUpload()
{
    // A second import would take the picker's one wait from the first and leave two watchers.
    if (m_isProcessingGoogleDoc)
        return;
    setIsProcessingGoogleDoc(true);
    setGoogleDocError(std::nullopt);
    clearRefusedFilesMessage();
    startActivationWatcher();
    auto task = std::make_shared<TaskHandle>();
    m_googleDocTask = task;
    QTimer::singleShot(0, this, [this, task] { runGoogleDocImport(task); });
}

void FileSelectionViewModel::runGoogleDocImport(const TaskHandlePtr &task)
{
    if (task->isCancelled()) {
        endGoogleDocImport();
        return;
    }
    // Made on first use.
    if (!m_googleService)
        m_googleService = std::make_unique<GoogleService>(OAuthService::shared());
    m_awaitingGooglePick = true;
    m_googleService->openFilePicker(false, googleDocMimeType, std::nullopt,
                                    [self = QPointer(this)](AsyncResult<QStringList> picked) {
                                        // A model gone meanwhile has nobody to add the file for.
                                        if (self)
                                            self->googleDocPicked(picked);
                                    });
}

void FileSelectionViewModel::googleDocPicked(const AsyncResult<QStringList> &picked)
{
    m_awaitingGooglePick = false;
    if (!picked.isSuccess()) {
        if (picked.errorAs<CancellationError>())
            endGoogleDocImport();
        else
            failGoogleDocImport(picked.error());
        return;
    }
    if (picked.value().isEmpty()) {
        endGoogleDocImport();
        return;
    }
    const QString fileId = picked.value().first();
    GoogleDocService::shared().fetchDocument(
        fileId, [self = QPointer(this), fileId](AsyncResult<QByteArray> fetched) {
            if (self)
                self->googleDocFetched(fileId, fetched);
        });
}

void FileSelectionViewModel::googleDocFetched(const QString &fileId, const AsyncResult<QByteArray> &fetched)
{
    if (!fetched.isSuccess()) {
        failGoogleDocImport(fetched.error());
        return;
    }
    const QByteArray &bytes = fetched.value();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue title = document.object().value(QStringLiteral("title"));
    if (!document.isObject() || !title.isString()) {
        failGoogleDocImport(GoogleDocError(GoogleDocError::Case::invalidResponse));
        return;
    }
    QString path;
    try {
        path = documentPath(title.toString());
        FileAccess::writeAtomically(path, bytes);
    } catch (const LirnError &error) {
        failGoogleDocImport(error);
        return;
    }
    auto file = std::make_shared<File>(title.toString() + QStringLiteral(".json"), QUrl::fromLocalFile(path),
                                       std::make_shared<Configuration>());
    file->setType(TextMimeType::googleDoc);
    file->setGoogleDocId(fileId);
    file->configuration()->buildTranslationParameters(file->type());
    m_state->appendFile(file);
    endGoogleDocImport();
}

void FileSelectionViewModel::failGoogleDocImport(const LirnError &error)
{
    setGoogleDocError(error.description());
    setIsProcessingGoogleDoc(false);
    ConsoleLine::print(QStringLiteral("Google Doc error: ") + error.description());
    removeActivationWatcher();
}

void FileSelectionViewModel::endGoogleDocImport()
{
    setIsProcessingGoogleDoc(false);
    removeActivationWatcher();
}

void FileSelectionViewModel::startActivationWatcher()
{
    removeActivationWatcher();
    m_activationObserver =
        connect(&ApplicationActivation::shared(), &ApplicationActivation::didBecomeActive, this, [this] {
            if (!m_isProcessingGoogleDoc)
                return;
            QTimer::singleShot(activationGraceMs, Qt::PreciseTimer, this, [this] {
                if (m_isProcessingGoogleDoc)
                    cancelGoogleDocTask();
            });
        });
}

void FileSelectionViewModel::removeActivationWatcher()
{
    if (!m_activationObserver)
        return;
    disconnect(*m_activationObserver);
    m_activationObserver.reset();
}

void FileSelectionViewModel::cancelGoogleDocTask()
{
    if (!m_googleDocTask)
        return;
    m_googleDocTask->cancel();
    // Once the picked ids are in, the import goes on to its end.
    if (m_awaitingGooglePick && m_googleService)
        m_googleService->cancelFilePicker();
}
