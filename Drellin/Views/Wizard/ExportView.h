#pragma once

#include "Drellin/Models/WizardState.h"
#include "Drellin/ViewModels/ExportViewModel.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class OverwriteQuestion;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class ScaleButton;
class SymbolView;

// The stand-alone folder export: lists every file and language of a run with translated content,
// lets the user choose a destination folder (remembered in the settings), holds access to that
// folder while its export runs, shows the progress, asks before a file is replaced and lists
// what was written. The export itself is done by the screen's own model.
class ExportView : public QWidget
{
    Q_OBJECT

public:
    explicit ExportView(std::shared_ptr<WizardState> state, QWidget *parent = nullptr);
    ~ExportView() override;

    ExportViewModel &viewModel() const { return *m_viewModel; }
    // Whether an export holds access to its folder now.
    bool holdsFolderAccess() const { return !m_folderAccesses.isEmpty(); }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class SecurityScopedAccess;

    QWidget *selectionView();
    QWidget *exportingView();
    QWidget *successView();

    // Opens the folder chooser without blocking the window; each chooser is handled by itself.
    void selectExportFolder();
    void handleChosenFolder(const QString &path);
    void startExport(const QString &folder, const std::shared_ptr<SecurityScopedAccess> &access);
    // Shown once the chooser's outcome has been handled.
    void showErrorLater(const QString &message);

    void refresh();
    void refreshItems();
    void refreshExportedFiles();
    void refreshQuestion();
    void fitErrorText();

    ExportViewModel *m_viewModel;
    QList<std::shared_ptr<SecurityScopedAccess>> m_folderAccesses;
    QList<ExportViewModel::ExportableItem> m_items;
    QPointer<OverwriteQuestion> m_questionBox;

    QStackedLayout *m_pages{nullptr};
    QWidget *m_selection{nullptr};
    QWidget *m_exporting{nullptr};
    QWidget *m_success{nullptr};

    QLabel *m_noItems{nullptr};
    QWidget *m_itemRows{nullptr};
    QVBoxLayout *m_itemLayout{nullptr};
    QWidget *m_errorBox{nullptr};
    QLabel *m_errorText{nullptr};
    ScaleButton *m_chooseButton{nullptr};
    SymbolView *m_chooseSymbol{nullptr};
    QLabel *m_chooseText{nullptr};

    QProgressBar *m_progressBar{nullptr};
    QLabel *m_exportingStatus{nullptr};
    QLabel *m_percentage{nullptr};

    QLabel *m_successStatus{nullptr};
    QWidget *m_exportedBox{nullptr};
    QScrollArea *m_exportedScroll{nullptr};
    QWidget *m_exportedRows{nullptr};
    QVBoxLayout *m_exportedLayout{nullptr};
};
