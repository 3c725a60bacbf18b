#include "ExportSummaryView.h"

#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Models/XLIFFMarkup.h"
#include "Drellin/Services/AppStoreConnectError.h"
#include "Drellin/Services/ExportService.h"
#include "Drellin/Services/OAuthService.h"
#include "Drellin/Services/SkeletonReconstructors/JSONSkeletonReconstructor.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/FieldChange.h"
#include "Drellin/ViewModels/ReviewStatistics.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "Drellin/ViewModels/ReviewUnitLoader.h"
#include "Drellin/Views/Components/FocusReturn.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Wizard/OverwriteQuestion.h"
#include "Platform/HttpTransport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QString appStoreConnectSite = QStringLiteral("https://appstoreconnect.apple.com");
// What a Google document is made with, as the keyring's words name it.
const QString googleSignInName = QStringLiteral("your Google sign-in");

// A written document, and how many translated units belong to the keys it left as they were.
struct Exported
{
    ExportService::WrittenDocument written;
    qint64 keptUnits{0};
};

// The translated units of the file's working file in the language that belong to these catalogue
// keys, read from the file: the step holds no units.
qint64 unitsOfKeys(const File &file, Constants::Language language, const QStringList &keys)
{
    QSet<QString> unitKeys;
    for (const QString &key : keys)
        unitKeys.insert(XLIFFMarkup::visibleForm(key));
    const File::UnitScores scores = file.qualityScores().value(language);
    qint64 count = 0;
    ReviewUnitLoader::readDocument(
        file.xliffPaths().value(language), nullptr, [&](qsizetype, XLIFFTranslationUnit &unit) {
            const auto verdict = scores.constFind(unit.id);
            const bool failed = verdict != scores.cend() && !verdict->failure.isEmpty();
            if (!failed && unit.target && !unit.target->trimmed().isEmpty() &&
                unitKeys.contains(JSONSkeletonReconstructor::parseUnitId(unit.id).key))
                ++count;
            return XLIFFDocument::Sieved::leaveOut;
        });
    return count;
}

} // namespace

// Shows the file selected in the desktop's file manager; where no file manager answers, its
// folder opens instead.
void ExportSummaryView::revealInFileManager(const QString &path)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    // An apostrophe would end the string in the call's argument; %27 names the same file.
    const QString uri =
        QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()).replace(u'\'', QStringLiteral("%27"));
    auto *process = new QProcess;
    QObject::connect(process, &QProcess::finished, process,
                     [process, folder](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             QDesktopServices::openUrl(folder);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, folder](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         QDesktopServices::openUrl(folder);
                         process->deleteLater();
                     });
    process->start(QStringLiteral("gdbus"),
                   {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                    QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("--object-path"),
                    QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("--method"),
                    QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                    QStringLiteral("['") + uri + QStringLiteral("']"), QString()});
}

QList<ReviewTranslationExportItem> ExportSummaryView::exportItems() const
{
    return m_viewModel->exportItems();
}

std::optional<QUrl> ExportSummaryView::exportFolderURL(const Settings &stored)
{
    if (std::optional<QUrl> resolved = stored.resolveDefaultExportFolder())
        return resolved;
    const QString path = stored.defaultExportFolder.trimmed();
    if (path.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

void ExportSummaryView::pushToAppStoreConnect(const ReviewTranslationExportItem &item,
                                              const AppStoreConnectCredentials &credentials)
{
    const QString id = item.id();
    if (isExporting(id) || isCurrent(item, &RowExports::appStoreConnect))
        return;
    QPointer<ExportSummaryView> self(this);
    if (credentials.privateKeyReadError) {
        showKeyringAlert(item, QStringLiteral("the App Store Connect private key"),
                         *credentials.privateKeyReadError);
        return;
    }
    if (!credentials.isConfigured() || credentials.selectedAppID.isEmpty()) {
        showAlert(QStringLiteral("missingASCAlert"), QStringLiteral("App Store Connect Not Configured"),
                  QStringLiteral("Configure your App Store Connect credentials and select an app in Settings "
                                 "before pushing translations."),
                  QStringLiteral("Open Settings"),
                  [this] { Q_EMIT openSettingsRequested(SettingsSection::appStoreConnect); });
        return;
    }
    confirmIncomplete(item, true, [this, self, item] {
        const QString id = item.id();
        if (isExporting(id))
            return;
        // Under way from here on, in the run's record too: a quit before the store answers
        // leaves the push known as sent without an answer.
        const Settle settle = startSending(item, &RowExports::appStoreConnect);
        // The texts are read once the edits asked for before are in their files; the push goes
        // out even when this screen has gone meanwhile.
        WorkingFileWrites::shared().afterQueued(m_viewModel->state().get(), [self, settle,
                                                                             files = *item.ascFiles,
                                                                             language = item.language()] {
            ExportService::shared().exportToAppStoreConnect(
                files, language, [self, settle](AsyncResult<Done> result) {
                    const auto *asc = result.errorAs<AppStoreConnectError>();
                    // The texts went out and no answer came, or one without the store's data: the
                    // store may hold them.
                    const bool notKnown = asc && asc->isWriteNotKnown();
                    const bool unanswered = notKnown && asc->kind() == AppStoreConnectError::Case::writeNotAnswered;
                    if (!result.isSuccess() && !notKnown) {
                        settle.failed(self, result.error().description(),
                                      asc ? std::optional<std::optional<QString>>(asc->detailDescription())
                                          : std::nullopt);
                        return;
                    }
                    if (notKnown)
                        settle.unanswered(unanswered ? RowExports::Outcome::unanswered
                                                     : RowExports::Outcome::answeredWithoutData);
                    else
                        settle(true, {});
                    if (!self)
                        return;
                    if (result.isSuccess() || unanswered) {
                        self->finishExporting(settle.id);
                        return;
                    }
                    if (notKnown) {
                        // Not a failure: the card keeps it as not known and offers the push again.
                        self->m_exportingItems.remove(settle.id);
                        self->showSheet(QStringLiteral("Push Not Confirmed"), result.error().description(),
                                        std::optional<std::optional<QString>>(std::nullopt));
                    }
                });
        });
    });
}

void ExportSummaryView::setWaitsForKeyring(const QString &id, bool waits)
{
    if (assignMember(m_readingCredentials, id, waits))
        refreshState();
}

void ExportSummaryView::showKeyringAlert(const ReviewTranslationExportItem &item, const QString &secret,
                                         const QString &why)
{
    // What the keyring did not give may well be stored: it is not said to be missing.
    showAlert(QStringLiteral("keyringAlert"), QStringLiteral("Keyring Unavailable"),
              QStringLiteral("The keyring did not give Lirn Translate ") + secret +
                  QStringLiteral(". Unlock it, then press Try Again.\n\n") + why,
              QStringLiteral("Try Again"), [this, item] {
                  // Once the focus is back on the row's button: the row then keeps it while it waits.
                  QMetaObject::invokeMethod(
                      this, [this, item] { handleExportSingle(item); }, Qt::QueuedConnection);
              });
}

void ExportSummaryView::handleExportSingle(const ReviewTranslationExportItem &item)
{
    const QString id = item.id();
    // What the export is signed with is asked of the keyring off the window's thread (but a key
    // imported in this start), which may wait as long as its user takes to unlock it; pressed
    // again meanwhile, the row asks no more.
    if (isExporting(id) || m_readingCredentials.contains(id))
        return;

    if (item.isASCGroup()) {
        if (isCurrent(item, &RowExports::appStoreConnect))
            return;
        setWaitsForKeyring(id, true);
        AppStoreConnectCredentials::read(this, [this, item](const AppStoreConnectCredentials &credentials) {
            setWaitsForKeyring(item.id(), false);
            pushToAppStoreConnect(item, credentials);
        });
        return;
    }

    const FilePtr file = item.file();
    if (!file)
        return;
    if (file->type() == Constants::TextMimeType::googleDoc) {
        if (isCurrent(item, &RowExports::googleDocument))
            return;
        // Nothing is under way until the sign-in is read: a quit meanwhile leaves no document
        // that may have been made.
        OAuthService &oauth = OAuthService::shared();
        setWaitsForKeyring(id, !oauth.isAuthStateKnown());
        oauth.readStoredSignIn(this, [this, item](const std::optional<KeychainError> &error) {
            setWaitsForKeyring(item.id(), false);
            if (error)
                showKeyringAlert(item, googleSignInName, error->description());
            else
                makeGoogleDocument(item);
        });
        return;
    }

    if (isCurrent(item, &RowExports::file))
        return;
    askBeforeWriting(item, item.displayName(), false,
                     [self = QPointer<ExportSummaryView>(this), run = std::weak_ptr(m_viewModel->state()),
                      item](const QUrl &folder, const ExportService::Existing &existing, const Taken &taken) {
                         exportToFolder(self, run, item, folder, existing, taken);
                     });
}

void ExportSummaryView::makeGoogleDocument(const ReviewTranslationExportItem &item)
{
    const FilePtr file = item.file();
    if (isExporting(item.id()) || isCurrent(item, &RowExports::googleDocument))
        return;
    const Settle settle = startSending(item, &RowExports::googleDocument);
    WorkingFileWrites::shared().afterQueued(
        m_viewModel->state().get(),
        [self = QPointer<ExportSummaryView>(this), settle, item, file, runFiles = runFiles()] {
            ExportService::shared().exportFile(
                file, item.language(), std::nullopt,
                [self, settle, item](AsyncResult<std::optional<QUrl>> result) {
                    const auto *network = result.errorAs<NetworkError>();
                    // Asked for and not answered in time: Google may have made the document.
                    const bool unanswered = network && network->isTimeout();
                    const bool made = result.isSuccess() && result.value();
                    // A keyring that did not give the sign-in is asked again on the step, while it shows.
                    const auto *keyring = result.errorAs<KeychainError>();
                    if (!made && !unanswered && !(keyring && self)) {
                        settle.failed(self, result.isSuccess()
                                                ? QStringLiteral("The Google document was made, but its "
                                                                 "address could not be read.")
                                                : result.error().description());
                        return;
                    }
                    if (unanswered)
                        settle.unanswered();
                    else
                        settle(made, made ? result.value()->toString() : QString());
                    if (!self)
                        return;
                    self->finishExporting(settle.id);
                    // The sign-in was read again meanwhile, and the keyring did not give it.
                    if (keyring)
                        self->showKeyringAlert(item, googleSignInName, keyring->description());
                },
                runFiles);
        });
}

QString ExportSummaryView::exportFolderAsNamed(const Settings &stored)
{
    // A bookmark holds the folder's path.
    if (stored.defaultExportFolderBookmark)
        return QString::fromUtf8(*stored.defaultExportFolderBookmark);
    return stored.defaultExportFolder.trimmed();
}

void ExportSummaryView::askBeforeWriting(const ReviewTranslationExportItem &item, const QString &fileName,
                                         bool incompleteAsked, Write write)
{
    const QString id = item.id();
    startExporting(id);
    // From the press on, the export folder is found and looked at on threads nothing waits for:
    // it may be a network share that answers slowly, or never. The row shows as working
    // meanwhile, and the run's state keeps that it waits, so that a quit counts it.
    const std::shared_ptr<WizardState> &state = m_viewModel->state();
    state->setWaitsForExportFolder(id, true);
    const Settings stored = Settings::stored();
    // A write goes on when the step is left meanwhile, as one under way does; what is in its way is
    // then asked about over the window.
    runInBackground(
        exportFolderThread(exportFolderAsNamed(stored)), state.get(),
        // The folder is no secret: the keyring is not asked for it.
        [stored, fileName] {
            Found found{exportFolderURL(stored), false, std::nullopt};
            if (!found.folder)
                return found;
            ExportService::removeLeftStaged(found.folder->toLocalFile());
            const QString target = QDir(found.folder->toLocalFile()).filePath(fileName);
            found.occupied = FileAccess::occupied(target);
            if (found.occupied)
                found.link = FileAccess::linkDestination(target);
            return found;
        },
        [self = QPointer<ExportSummaryView>(this), run = std::weak_ptr(state), item, fileName,
         incompleteAsked, write = std::move(write)](const Found &found) {
            whenFound(self, run, item, fileName, incompleteAsked, write, found);
        });
}

void ExportSummaryView::whenFound(const QPointer<ExportSummaryView> &self,
                                  const std::weak_ptr<WizardState> &run,
                                  const ReviewTranslationExportItem &item, const QString &fileName,
                                  bool incompleteAsked, const Write &write, const Found &found)
{
    const std::shared_ptr<WizardState> state = run.lock();
    if (!state)
        return;
    const QString id = item.id();
    // Only once what it led to is under way: the quit never finds nothing going out between.
    auto waited = qScopeGuard([state, id] { state->setWaitsForExportFolder(id, false); });
    if (!found.folder) {
        if (self) {
            self->finishExporting(id);
            self->showMissingFolderAlert();
        }
        return;
    }
    // App Store texts not translated whole are asked about first, as a push is, and the
    // folder is looked at again once the user said so.
    const bool askIncomplete = item.isASCGroup() && !item.isComplete() && !incompleteAsked;
    if (!found.occupied && !askIncomplete) {
        // The name was free when looked at; what is put under it before the write is asked about
        // as a file found there is.
        write(*found.folder, {false, std::nullopt},
              [self, run, item, fileName, incompleteAsked, write,
               folder = *found.folder](const std::optional<QString> &link) {
                  whenFound(self, run, item, fileName, incompleteAsked, write, {folder, true, link});
              });
        return;
    }
    // One question says all of it: what is there, where a link leads, and what of the
    // export is not translated, unless the user was asked about that already.
    const QString incomplete =
        incompleteAsked || item.isComplete() ? QString() : notTranslatedText(item, false, state->files());
    if (!self) {
        // The step has gone (left with Back, or its run dropped): the window asks in its place,
        // and the row waits, keeping the run's files, until the user has answered.
        waited.dismiss();
        state->setWaitsForExportFolder(id, true);
        Q_EMIT state->exportAsksUnseen(
            fileName, found.occupied, found.link, incomplete, [run, item, fileName, write, found](bool goOn) {
                const std::shared_ptr<WizardState> state = run.lock();
                if (!state)
                    return;
                const auto waited =
                    qScopeGuard([state, id = item.id()] { state->setWaitsForExportFolder(id, false); });
                if (!goOn)
                    Q_EMIT state->exportFailedUnseen(
                        item.displayName(),
                        found.occupied
                            ? QStringLiteral("The file of that name in the export folder is left as it was.")
                            : QStringLiteral("Nothing was written to the export folder."));
                else if (found.occupied)
                    write(*found.folder, {true, found.link}, {});
                else
                    whenFound({}, run, item, fileName, true, write, {found.folder, false, std::nullopt});
            });
        return;
    }
    if (!found.occupied) {
        self->finishExporting(id);
        self->confirmIncomplete(item, false, [self, item, fileName, write] {
            if (self && !self->isExporting(item.id()))
                self->askBeforeWriting(item, fileName, true, write);
        });
        return;
    }
    self->requestOverwriteConfirmation(
        {fileName, found.link, incomplete},
        [self, id, write, folder = *found.folder, link = found.link](bool overwrite) {
            if (!self)
                return;
            if (overwrite)
                write(folder, {true, link}, {});
            else
                self->finishExporting(id);
        });
}

void ExportSummaryView::exportToFolder(QPointer<ExportSummaryView> self,
                                       const std::weak_ptr<WizardState> &run,
                                       const ReviewTranslationExportItem &item, const QUrl &folder,
                                       const ExportService::Existing &existing, const Taken &taken)
{
    const std::shared_ptr<WizardState> state = run.lock();
    if (!state)
        return;
    const FilePtr file = item.file();
    const Constants::Language language = item.language();
    const QList<FilePtr> runFiles = state->files();
    const Settle settle = startSendingIn(
        state, item, &RowExports::file,
        QDir(folder.toLocalFile()).filePath(ExportService::shared().generateFileName(*file, language, runFiles)));
    if (self)
        self->startExporting(item.id());
    // The document is rebuilt from a copy of the file's record, so the run may go on changing,
    // once the edits asked for before are in the working file, on the thread that alone touches
    // the folder it lands in, which nothing waits for. What it wrote is recorded in the run's state
    // even when this screen has gone meanwhile.
    runInBackground(
        exportFolderThread(existing.folderWritten(folder)), state.get(),
        [file = File(*file), language, folder, runFiles, edits = WorkingFileWrites::shared().ticket(),
         existing] {
            WorkingFileWrites::shared().waitFor(edits);
            try {
                Exported exported{
                    ExportService::writeTranslatedDocument(file, language, folder, runFiles, existing)};
                if (!exported.written.leftAsTheyWere.isEmpty())
                    exported.keptUnits = unitsOfKeys(file, language, exported.written.leftAsTheyWere);
                return AsyncResult<Exported>::success(exported);
            } catch (const LirnError &) {
                return AsyncResult<Exported>::failureFromCurrentException();
            } catch (const std::exception &error) {
                return AsyncResult<Exported>::failure(
                    LirnError(QStringLiteral("Export"), 0, QString::fromLocal8Bit(error.what())));
            }
        },
        [self, settle, taken](const AsyncResult<Exported> &result) {
            if (!result.isSuccess()) {
                settle.failed(self, result.error(), taken);
                return;
            }
            const ExportService::WrittenDocument &written = result.value().written;
            settle(true, written.location.toLocalFile(), written.leftAsTheyWere, result.value().keptUnits,
                   written.written);
            if (!self)
                return;
            // The file holds what was just written, whatever it held before.
            self->m_changedFiles.remove(settle.id);
            if (written.leftAsTheyWere.isEmpty()) {
                self->finishExporting(settle.id);
                return;
            }
            // The file is there, but translations the user paid for are not in it: say which,
            // and keep saying it for this row.
            self->m_exportingItems.remove(settle.id);
            self->showKeptKeys(settle.id);
        });
}

QList<FilePtr> ExportSummaryView::runFiles() const
{
    return m_viewModel->state()->files();
}

void ExportSummaryView::handleExportASCToFile(const ReviewTranslationExportItem &item)
{
    const QString id = item.id();
    if (isExporting(id) || isCurrent(item, &RowExports::file) ||
        isCurrent(item, &RowExports::appStoreConnect))
        return;
    // An earlier file of this language is replaced only when the user says so, as a document is;
    // where one is there, the same question says what of the texts is not translated.
    askBeforeWriting(item, ExportService::appStoreFileName(item.language()), false,
                     [self = QPointer<ExportSummaryView>(this), run = std::weak_ptr(m_viewModel->state()),
                      item](const QUrl &folder, const ExportService::Existing &existing, const Taken &taken) {
                         saveAppStoreFile(self, run, item, folder, existing, taken);
                     });
}

void ExportSummaryView::saveAppStoreFile(QPointer<ExportSummaryView> self,
                                         const std::weak_ptr<WizardState> &run,
                                         const ReviewTranslationExportItem &item, const QUrl &folder,
                                         const ExportService::Existing &existing, const Taken &taken)
{
    const std::shared_ptr<WizardState> state = run.lock();
    if (!state)
        return;
    // Under way in the run's record from here on, as a document's write is: a quit asks first,
    // and one that does not wait leaves the file known as not known.
    const Settle settle =
        startSendingIn(state, item, &RowExports::file,
                       QDir(folder.toLocalFile()).filePath(ExportService::appStoreFileName(item.language())));
    if (self)
        self->startExporting(item.id());
    // The texts are read, once the edits asked for before are in their files, and written
    // off the window's thread, from copies of the files' records, as a document is.
    QList<FilePtr> files;
    for (const FilePtr &file : item.ascFiles.value_or(QList<FilePtr>{item.file()}))
        files.append(std::make_shared<File>(*file));
    runInBackground(
        exportFolderThread(existing.folderWritten(folder)), state.get(),
        [files, language = item.language(), folder, existing, edits = WorkingFileWrites::shared().ticket()] {
            WorkingFileWrites::shared().waitFor(edits);
            try {
                return AsyncResult<ExportService::WrittenDocument>::success(
                    ExportService::shared().exportAppStoreConnectToFile(files, language, folder, existing));
            } catch (const LirnError &) {
                return AsyncResult<ExportService::WrittenDocument>::failureFromCurrentException();
            }
        },
        [self, settle, taken](const AsyncResult<ExportService::WrittenDocument> &result) {
            if (!result.isSuccess()) {
                settle.failed(self, result.error(), taken);
                return;
            }
            const ExportService::WrittenDocument &written = result.value();
            settle(true, written.location.toLocalFile(), {}, 0, written.written);
            if (!self)
                return;
            // The file holds what was just written, whatever it held before.
            self->m_changedFiles.remove(settle.id);
            self->finishExporting(settle.id);
        });
}

void ExportSummaryView::confirmIncomplete(const ReviewTranslationExportItem &item, bool push,
                                          std::function<void()> proceed)
{
    if (item.isComplete()) {
        proceed();
        return;
    }
    Question *question = incompleteQuestion(notTranslatedText(item, push, runFiles()), push, this);
    connect(question, &Question::answered, this, [proceed = std::move(proceed)](bool goOn) {
        if (goOn)
            proceed();
    });
    question->open();
    Q_EMIT exportAsksTheUser();
}

Question *ExportSummaryView::incompleteQuestion(const QString &notTranslated, bool push, QWidget *parent)
{
    return new Question(QStringLiteral("incompleteTranslationQuestion"),
                        push ? QStringLiteral("Push Incomplete Translation?")
                             : QStringLiteral("Export Incomplete Translation?"),
                        notTranslated, QStringLiteral("Cancel"),
                        push ? QStringLiteral("Push Anyway") : QStringLiteral("Export Anyway"), parent);
}

QString ExportSummaryView::notTranslatedText(const ReviewTranslationExportItem &item, bool push,
                                             const QList<FilePtr> &runFiles)
{
    // What the run did not translate goes out as the source has it, an App Store field with
    // nothing translated does not go out at all, and what did not pass its checks goes out as the
    // model wrote it: the user sees which, first.
    const QList<ReviewTranslationExportItem::UntranslatedField> untranslated =
        item.isASCGroup()
            ? item.untranslatedFields
            : QList<ReviewTranslationExportItem::UntranslatedField>{
                  {item.file(), item.untranslatedCount, item.totalCount(), item.failedChecksCount}};
    std::optional<Constants::Language> source;
    for (const ReviewTranslationExportItem::UntranslatedField &field : untranslated) {
        if (field.file)
            source = field.file->configuration()->sourceLanguage();
    }
    const QString sourceName = source ? Constants::name(*source) : QStringLiteral("the source language");
    const QString goesOut = push                ? QStringLiteral("pushed")
                            : item.isASCGroup() ? QStringLiteral("saved")
                                                : QStringLiteral("exported");
    QStringList lines;
    QStringList unchecked;
    for (const ReviewTranslationExportItem::UntranslatedField &field : untranslated) {
        if (!field.file)
            continue;
        const QString name = ShownName::ofDocumentAmong(*field.file, runFiles);
        if (field.failedChecks > 0)
            unchecked.append(
                QStringLiteral("\u201C%1\u201D: %2: %3 would be %4 as the model wrote %5")
                    .arg(name, ReviewTranslationExportItem::failedChecksText(field.failedChecks),
                         field.failedChecks == 1 ? QStringLiteral("it") : QStringLiteral("they"), goesOut,
                         field.failedChecks == 1 ? QStringLiteral("it") : QStringLiteral("them")));
        if (field.untranslated == 0)
            continue;
        QString line = QStringLiteral("\u201C%1\u201D: ").arg(name);
        if (item.isASCGroup() && field.isLeftOut()) {
            line +=
                push ? QStringLiteral("not translated; it is not sent, and App Store Connect keeps whatever "
                                      "text it has for it")
                     : QStringLiteral("not translated; it is left out of the file");
        } else {
            line += QStringLiteral("%1 of %2 %3 not translated")
                        .arg(field.untranslated)
                        .arg(field.total)
                        .arg(field.total == 1 ? QStringLiteral("unit") : QStringLiteral("units"));
            if (item.isASCGroup())
                line += QStringLiteral("; %1 would be %2 in %3")
                            .arg(field.untranslated == 1 ? QStringLiteral("it") : QStringLiteral("they"),
                                 push ? QStringLiteral("pushed") : QStringLiteral("saved"), sourceName);
        }
        lines.append(line);
    }
    QStringList parts;
    if (!lines.isEmpty())
        parts.append(
            (item.isASCGroup()
                 ? QStringLiteral("Not all of the %1 App Store text is translated:")
                       .arg(Constants::name(item.language()))
                 : QStringLiteral("Not all of the %1 document is translated. What is not would stay in %2:")
                       .arg(Constants::name(item.language()), sourceName)) +
            u'\n' + lines.join(u'\n'));
    if (!unchecked.isEmpty())
        parts.append(unchecked.join(u'\n'));
    return parts.join(u'\n');
}

void ExportSummaryView::handleView(const ReviewTranslationExportItem &, const std::optional<QUrl> &fileURL,
                                   const std::optional<QString> &googleDocURL, bool isASC)
{
    if (isASC) {
        // The id is stored text: encoded, it stays one path segment of the page's address.
        const QString appID =
            QString::fromLatin1(QUrl::toPercentEncoding(AppStoreConnectCredentials::stored().selectedAppID));
        const QUrl page(appStoreConnectSite + QStringLiteral("/apps/") + appID + QStringLiteral("/appstore"),
                        QUrl::StrictMode);
        if (page.isValid())
            m_openUrl(page);
        return;
    }
    if (googleDocURL) {
        // Only a web page is opened: another scheme could start a program or show a local file.
        const QUrl address(*googleDocURL, QUrl::StrictMode);
        if (address.isValid() && address.scheme() == QStringLiteral("https") && !address.host().isEmpty()) {
            m_openUrl(address);
            return;
        }
    }
    if (fileURL)
        m_revealFile(fileURL->toLocalFile());
}

void ExportSummaryView::startExporting(const QString &id)
{
    m_exportingItems.insert(id);
    Q_EMIT exportStateChanged();
}

void ExportSummaryView::finishExporting(const QString &id)
{
    m_exportingItems.remove(id);
    Q_EMIT exportStateChanged();
}

void ExportSummaryView::failExporting(const QString &id, const QString &message,
                                      std::optional<std::optional<QString>> detail)
{
    m_exportingItems.remove(id);
    showSheet(QStringLiteral("Export Failed"), message, detail);
    Q_EMIT exportAsksTheUser();
}

void ExportSummaryView::showKeptKeys(const QString &id)
{
    const std::optional<RowExports::Sent> file = exportsOf(id).file;
    const QList<ReviewTranslationExportItem> &items = m_viewModel->exportItems();
    const auto item =
        std::find_if(items.cbegin(), items.cend(), [&id](const auto &row) { return row.id() == id; });
    if (!file || file->outcome != RowExports::Outcome::sent || file->keptKeys.isEmpty() ||
        item == items.cend())
        return;
    showSheet(QStringLiteral("Exported, Some Keys Unchanged"),
              ExportService::leftAsTheyWereMessage(QUrl::fromLocalFile(file->location), item->language(),
                                                   file->keptKeys),
              std::optional<std::optional<QString>>(std::nullopt));
}

void ExportSummaryView::showSheet(const QString &title, const QString &message,
                                  std::optional<std::optional<QString>> detail)
{
    m_exportErrorMessage = message;
    if (detail)
        m_exportErrorDetail = *detail;
    if (m_errorSheet) {
        m_errorSheet->setError(message, m_exportErrorDetail);
    } else {
        m_errorSheet = new ExportErrorSheet(message, m_exportErrorDetail, this);
        connect(m_errorSheet, &ExportErrorSheet::dismissRequested, this, &ExportSummaryView::dismissError);
        FocusReturn::afterCover(m_errorSheet, this);
        m_errorSheet->open();
    }
    m_errorSheet->setTitle(title);
    Q_EMIT exportStateChanged();
}

void ExportSummaryView::dismissError()
{
    m_exportErrorMessage.reset();
    m_exportErrorDetail.reset();
    if (ExportErrorSheet *sheet = m_errorSheet) {
        m_errorSheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
    Q_EMIT exportStateChanged();
}

void ExportSummaryView::requestOverwriteConfirmation(const ::OverwriteQuestion::Subject &subject,
                                                     std::function<void(bool)> answer)
{
    // One question on screen at a time; the others wait their turn rather than replace it, so
    // that no export is left waiting for an answer that can no longer be given.
    m_overwriteQuestions.append({subject, std::move(answer)});
    if (m_overwriteQuestions.size() == 1)
        showNextQuestion();
    // A quit that waited for the export stays for the answer.
    Q_EMIT exportAsksTheUser();
}

void ExportSummaryView::showNextQuestion()
{
    if (m_overwriteQuestions.isEmpty())
        return;
    auto *box = new ::OverwriteQuestion(m_overwriteQuestions.first().subject, this);
    connect(box, &::OverwriteQuestion::answered, this, [this, box](bool overwrite) {
        if (m_questionBox == box)
            answerOverwrite(overwrite);
    });
    m_questionBox = box;
    box->open();
    Q_EMIT exportStateChanged();
}

std::optional<QString> ExportSummaryView::pendingOverwriteFileName() const
{
    if (m_overwriteQuestions.isEmpty())
        return std::nullopt;
    return m_overwriteQuestions.first().subject.fileName;
}

void ExportSummaryView::answerOverwrite(bool overwrite)
{
    if (m_overwriteQuestions.isEmpty())
        return;
    const OverwriteQuestion question = m_overwriteQuestions.takeFirst();
    if (QMessageBox *box = m_questionBox) {
        m_questionBox = nullptr;
        box->close();
    }
    question.answer(overwrite);
    showNextQuestion();
    Q_EMIT exportStateChanged();
}

void ExportSummaryView::showMissingFolderAlert()
{
    showAlert(
        QStringLiteral("missingFolderAlert"), QStringLiteral("Set Export Folder"),
        QStringLiteral("Choose a default export folder in Settings before exporting your translations."),
        QStringLiteral("Open Settings"),
        [this] { Q_EMIT openSettingsRequested(SettingsSection::exportFolder); });
}

void ExportSummaryView::showAlert(const QString &name, const QString &title, const QString &message,
                                  const QString &acceptText, std::function<void()> onAccept)
{
    auto *box = new QMessageBox(QMessageBox::Information, title, message, QMessageBox::NoButton, this);
    box->setObjectName(name);
    QPushButton *accept = box->addButton(acceptText, QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return gives the answer the alert is for, Escape its Cancel.
    box->setDefaultButton(accept);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    FocusReturn::afterCover(box, this);
    connect(box, &QMessageBox::finished, this, [box, accept, onAccept = std::move(onAccept)] {
        if (box->clickedButton() == accept)
            onAccept();
    });
    box->open();
}
