#include "MainWindow.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/ViewModels/ParlvaneSetupClient.h"
#include "Drellin/ViewModels/PythonSetupViewModel.h"
#include "Drellin/Views/Components/ClickShield.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Wizard/FilePicker.h"
#include "Drellin/Views/Wizard/PythonSetupView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "Platform/SoftwareUpdater.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

void MainWindow::printLine(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(makeParlvaneSetupClient(), FilePicker::dialog(), parent)
{}

MainWindow::MainWindow(std::unique_ptr<PythonSetupClient> setupClient, std::shared_ptr<FilePicker> filePicker,
                       QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Lirn Translate"));
    setObjectName(QStringLiteral("main"));
    resize(1280, 900);
    setMinimumSize(1120, 640);

    m_pythonSetup = new PythonSetupViewModel(std::move(setupClient), this);
    m_updater = new SoftwareUpdater(this);
    m_updater->startUpdater();
    buildMenus();

    // The wizard and the setup cover share one cell, the cover on top.
    m_content = new QWidget(this);
    m_layers = new QGridLayout(m_content);
    m_layers->setContentsMargins(0, 0, 0, 0);
    m_wizard = new TranslationWizard(std::move(filePicker), m_content);
    m_layers->addWidget(m_wizard, 0, 0);
    setCentralWidget(m_content);

    m_wizard->setPythonSetup(m_pythonSetup);
    // Gone on without translation, the user can come back to the set-up, which starts again.
    connect(m_wizard, &TranslationWizard::setUpRequested, this, [this] {
        m_setupDismissed = false;
        m_pythonSetup->retry();
        updateSetupOverlay();
    });
    connect(m_pythonSetup, &PythonSetupViewModel::needsSetupChanged, this, &MainWindow::updateSetupOverlay);
    connect(m_pythonSetup, &PythonSetupViewModel::isCompleteChanged, this, &MainWindow::updateSetupOverlay);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    QMenu *appMenu = menuBar()->addMenu(QStringLiteral("Lirn Translate"));
    m_checkForUpdates = appMenu->addAction(QStringLiteral("Check for Updates…"));
    m_checkForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
    m_checkForUpdates->setEnabled(m_updater->canCheckForUpdates());
    connect(m_updater, &SoftwareUpdater::canCheckForUpdatesChanged, m_checkForUpdates, &QAction::setEnabled);
    connect(m_checkForUpdates, &QAction::triggered, m_updater, &SoftwareUpdater::checkForUpdates);
    connect(m_updater, &SoftwareUpdater::checkFinished, this, [this](const QString &message) {
        auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"), message,
                                    QMessageBox::Ok, this);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    appMenu->addSeparator();
    QAction *quit = appMenu->addAction(QStringLiteral("Quit Lirn Translate"));
    // Whatever the platform's key scheme, and whatever layer covers the wizard.
    quit->setShortcut(ClickShield::quitKey());
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_pythonSetup->start();
    initializeApp();
    warnWhenKeyringIsUnreachable();
}

namespace {

QString underWayText(const RowExports::Sending &sending)
{
    QStringList underWay;
    if (sending.appStoreConnect)
        underWay.append(QStringLiteral("App Store texts are being pushed to App Store Connect."));
    if (sending.googleDocument)
        underWay.append(QStringLiteral("A Google document is being made."));
    if (sending.file)
        underWay.append(QStringLiteral("A translated file is being saved."));
    return underWay.join(u' ');
}

} // namespace

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A write whose answer has not come when the application ends leaves unknown what arrived:
    // the user is told, and decides.
    WizardState *state = m_wizard->state();
    const RowExports::Sending sending = state->exportsSending();
    if (m_quitAnyway || !sending.any()) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (m_quitQuestion && m_quitQuestion->isVisible()) {
        m_quitQuestion->raise();
        return;
    }
    auto *question =
        new Question(QStringLiteral("quitWhileExportingQuestion"), QStringLiteral("Quit While Exporting?"),
                     underWayText(sending), QStringLiteral("Cancel"), QStringLiteral("Quit Anyway"), this);
    question->setInformativeText(QStringLiteral(
        "If you quit before the answer comes, Lirn Translate cannot tell what arrived, and says so when you "
        "continue this translation."));
    // The question names what is under way as long as it is; once nothing is, there is nothing
    // left to ask, and the window stays, showing how the export ended.
    connect(state, &WizardState::exportsChanged, question, [state, question] {
        const RowExports::Sending now = state->exportsSending();
        if (now.any())
            question->setText(underWayText(now));
        else
            question->reject();
    });
    connect(question, &Question::answered, this, [this](bool quit) {
        m_quitQuestion = nullptr;
        if (!quit)
            return;
        m_quitAnyway = true;
        close();
    });
    m_quitQuestion = question;
    question->open();
    printLine("Asked before quitting while exporting");
}

void MainWindow::initializeApp()
{
    if (m_isInitialized)
        return;
    m_isInitialized = true;
    printLine("App initialized");
}

void MainWindow::warnWhenKeyringIsUnreachable()
{
    const Settings settings = Settings::shared();
    if (!settings.apiKeyReadError)
        return;
    auto *box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Keyring Unavailable"),
        QStringLiteral("Lirn Translate cannot reach the system keyring, so your OpenAI API key "
                       "can be neither read nor saved. Start a Secret Service (for example "
                       "GNOME Keyring) and restart the application.\n\n") +
            *settings.apiKeyReadError,
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("keyringWarning"));
    // The keyring's own error text is shown as it is, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::updateSetupOverlay()
{
    const bool wanted = m_pythonSetup->needsSetup() && !m_pythonSetup->isComplete() && !m_setupDismissed;
    if (wanted && !m_setupOverlay) {
        m_setupOverlay = new PythonSetupView(m_pythonSetup, m_content);
        m_layers->addWidget(m_setupOverlay, 0, 0);
        connect(m_setupOverlay, &PythonSetupView::dismissed, this, [this] {
            m_setupDismissed = true;
            updateSetupOverlay();
        });
        m_setupOverlay->show();
        m_setupOverlay->raise();
        m_wizard->setEnabled(false);
    } else if (!wanted && m_setupOverlay) {
        QPointer<PythonSetupView> overlay = m_setupOverlay;
        m_setupOverlay = nullptr;
        m_wizard->setEnabled(true);
        auto *effect = new BlurFadeEffect(overlay);
        overlay->setGraphicsEffect(effect);
        static const AppAnimationSpec fadeOut{QEasingCurve(QEasingCurve::OutQuad), 300, false};
        Motion::play(
            overlay, fadeOut, [effect](qreal t) { effect->setOpacity(1.0 - t); },
            [overlay] {
                if (overlay)
                    overlay->deleteLater();
            });
    }
}
