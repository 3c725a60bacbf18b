#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/XLIFFService.h"
#include "Drellin/Utilities/Constants.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The folder export: finds which files and languages of a wizard run have translated content
// and writes one translated document per pair into a chosen folder, asking before it replaces a
// file that is there already. All outcomes are published for the screen. Lives on the GUI
// thread; the flags, progress and texts notify only when a write changes them, the list of
// written files and the open question on every write.
class ExportViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
    Q_PROPERTY(double exportProgress READ exportProgress NOTIFY exportProgressChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(
        std::optional<QString> exportError READ exportError WRITE setExportError NOTIFY exportErrorChanged)
    Q_PROPERTY(bool exportSuccess READ exportSuccess NOTIFY exportSuccessChanged)

public:
    struct ExportedFile
    {
        FilePtr file;
        Constants::Language language;
        QUrl url;
    };

    // The question a run waits on. The continuation resumes the run once, with true to replace
    // the file; later calls do nothing.
    struct PendingOverwriteConfirmation
    {
        QString fileName;
        // Where the write goes when the name is a link; the question names it.
        std::optional<QString> linkDestination;
        std::function<void(bool)> continuation;
    };

    struct ExportableItem
    {
        FilePtr file;
        Constants::Language language;
    };

    // Tells whether the caller still holds access to the folder; asked right before each write.
    using MaintainingAccess = std::function<bool()>;

    explicit ExportViewModel(std::shared_ptr<WizardState> state, QObject *parent = nullptr);
    ~ExportViewModel() override;

    const std::shared_ptr<WizardState> &state() const { return m_state; }
    // The converter facade each run starts from a copy of; never changed here.
    const XLIFFService &xliffService() const { return m_xliffService; }

    bool isExporting() const { return m_isExporting; }
    double exportProgress() const { return m_exportProgress; }
    // The same in whole per cent, counted in integers and rounded halves up as every percentage
    // of the application (29 of 50 items is 58%).
    qint64 exportPercentage() const { return m_exportPercentage; }
    const QString &statusMessage() const { return m_statusMessage; }
    const std::optional<QString> &exportError() const { return m_exportError; }
    void setExportError(const std::optional<QString> &message);
    bool exportSuccess() const { return m_exportSuccess; }
    const QList<ExportedFile> &exportedFiles() const { return m_exportedFiles; }
    const std::optional<PendingOverwriteConfirmation> &pendingOverwriteConfirmation() const
    {
        return m_pendingOverwriteConfirmation;
    }

    // Every file of the run with each selected language whose working file holds at least one
    // translation (a target that is not blank), files in list order. Read anew on every call, each
    // working file as far as its first translation; one that cannot be read or parsed up to there
    // prints "Error loading XLIFF from <url>: <error>" and is left out.
    QList<ExportableItem> exportableItems() const;

    // Writes every exportable pair into `folder`. All outcomes are published; a failed item is
    // reported and the run goes on with the next. `finished` is called once the run has ended,
    // however it ended. A run asked for while another is in progress starts when that one has
    // ended, so that no question of the earlier run is left without an answer. The working files
    // are read once the writes of working files asked for before (saved edits) are done.
    void exportFiles(const QUrl &folder, MaintainingAccess maintainingAccess,
                     std::function<void()> finished = {});
    // Answers the open question (true replaces the file); does nothing when none is open.
    void confirmOverwrite(bool overwrite);

Q_SIGNALS:
    void isExportingChanged();
    void exportProgressChanged();
    void statusMessageChanged();
    void exportErrorChanged();
    void exportSuccessChanged();
    void exportedFilesChanged();
    void pendingOverwriteConfirmationChanged();

private:
    struct Run;

    void startRun(const std::shared_ptr<Run> &run);
    // The run's items, read once the working-file writes asked for before it are done.
    void exportQueued(const std::shared_ptr<Run> &run);
    void proceed(const std::shared_ptr<Run> &run);
    // Handles one item; false when the run now waits for an overwrite question.
    bool exportItem(const std::shared_ptr<Run> &run, qsizetype position);
    // Writes through a link at `target` only to `throughLink`, the destination the user agreed to.
    void writeItem(const Run &run, const ExportableItem &item, const QString &fileName, const QString &target,
                   const XLIFFStrategy::DocumentWriter &write, const std::optional<QString> &throughLink);
    void failItem(const ExportableItem &item, const QString &description);
    void finishItem(Run &run);
    void finishRun(const std::shared_ptr<Run> &run);
    void endRun(const std::shared_ptr<Run> &run);
    void requestOverwriteConfirmation(const QString &fileName, const std::optional<QString> &linkDestination,
                                      std::function<void(bool)> resume);

    void setIsExporting(bool value);
    void setExportProgress(qint64 finishedItems, qint64 items);
    void setStatusMessage(const QString &value);
    void setExportSuccess(bool value);
    void setExportedFiles(const QList<ExportedFile> &files);
    void setPendingOverwriteConfirmation(std::optional<PendingOverwriteConfirmation> pending);

    const std::shared_ptr<WizardState> m_state;
    XLIFFService m_xliffService;
    bool m_isExporting{false};
    double m_exportProgress{0.0};
    qint64 m_exportPercentage{0};
    QString m_statusMessage;
    std::optional<QString> m_exportError;
    bool m_exportSuccess{false};
    QList<ExportedFile> m_exportedFiles;
    std::optional<PendingOverwriteConfirmation> m_pendingOverwriteConfirmation;

    std::shared_ptr<Run> m_run;
    QList<std::shared_ptr<Run>> m_waitingRuns;
};
