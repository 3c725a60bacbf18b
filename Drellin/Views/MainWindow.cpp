#include "MainWindow.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/ViewModels/ParlvaneSetupClient.h"
#include "Drellin/ViewModels/PythonSetupViewModel.h"
#include "Drellin/ViewModels/TranslationErrorType.h"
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
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <utility>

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
    connect(&KeyringWrites::shared(), &KeyringWrites::refused, this, &MainWindow::sayKeyringRefused);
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

// How long the quit waits for the keyring before it asks: an answering keyring takes a write in
// milliseconds, one waiting for its user may take minutes.
constexpr int keyringWaitAtQuit = 2000;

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
    // What the user asked the keyring to keep is not lost at the quit: it is waited for, and
    // asked about when the keyring does not take it.
    m_wizard->storeTypedKey();
    if (!m_quitWithoutKeyring && KeyringWrites::shared().hasUnsaved()) {
        event->ignore();
        waitForKeyringWrites();
        return;
    }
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

void MainWindow::waitForKeyringWrites()
{
    if (m_keyringQuestion) {
        m_keyringQuestion->raise();
        return;
    }
    if (m_keyringWait)
        return;
    KeyringWrites &writes = KeyringWrites::shared();
    // The quit goes on once the keyring has taken everything; a short while only, then the user
    // is asked, and it still goes on if the keyring takes it meanwhile.
    m_keyringWait = new QObject(this);
    connect(&writes, &KeyringWrites::changed, m_keyringWait, [this, &writes] {
        if (writes.hasUnsaved()) {
            if (m_keyringQuestion)
                m_keyringQuestion->setText(writes.unsaved().join(u'\n'));
            return;
        }
        std::exchange(m_keyringWait, nullptr)->deleteLater();
        if (m_keyringQuestion)
            m_keyringQuestion->done(QMessageBox::Ok);
        printLine("The keyring took what it was given: quitting");
        close();
    });
    connect(&writes, &KeyringWrites::refused, m_keyringWait, [this] { askBeforeLosingKeyringWrites(); });
    QTimer::singleShot(keyringWaitAtQuit, m_keyringWait, [this] { askBeforeLosingKeyringWrites(); });
    writes.retryRefused();
    printLine("Waiting for the keyring to take what it was given before quitting");
}

void MainWindow::askBeforeLosingKeyringWrites()
{
    if (m_keyringQuestion)
        return;
    KeyringWrites &writes = KeyringWrites::shared();
    auto *question = new Question(QStringLiteral("quitBeforeKeyringQuestion"),
                                  QStringLiteral("Quit Before the Keyring Saves?"), writes.unsaved().join(u'\n'),
                                  QStringLiteral("Cancel"), QStringLiteral("Quit Anyway"), this);
    question->setInformativeText(QStringLiteral(
        "If you quit now, it is lost. Unlock the keyring, or answer its prompt, and Lirn Translate "
        "quits as soon as it is saved."));
    connect(question, &Question::answered, this, [this](bool quit) {
        m_keyringQuestion = nullptr;
        // Closed because the keyring took everything: the quit goes on already.
        if (!m_keyringWait)
            return;
        std::exchange(m_keyringWait, nullptr)->deleteLater();
        if (!quit)
            return;
        m_quitWithoutKeyring = true;
        close();
    });
    m_keyringQuestion = question;
    question->open();
    printLine("Asked before quitting with keyring writes not saved");
}

void MainWindow::sayKeyringRefused()
{
    // At the quit, its question says it.
    if (m_keyringWait)
        return;
    KeyringWrites &writes = KeyringWrites::shared();
    if (m_keyringRefusedBox) {
        m_keyringRefusedBox->setText(writes.unsaved().join(u'\n'));
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Keyring Unavailable"),
                                writes.unsaved().join(u'\n'), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("keyringRefusedAlert"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(
        QStringLiteral("Lirn Translate keeps using it until it quits. Unlock the keyring, then press Try Again."));
    QPushButton *retry = box->addButton(QStringLiteral("Try Again"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Ok);
    box->setDefaultButton(retry);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [retry, &writes](QAbstractButton *button) {
        if (button == retry)
            writes.retryRefused();
    });
    // Once the keyring has taken everything, there is nothing left to say.
    connect(&writes, &KeyringWrites::changed, box, [box, &writes] {
        if (!writes.hasUnsaved())
            box->done(QMessageBox::Ok);
    });
    m_keyringRefusedBox = box;
    box->open();
    printLine("Said that the keyring refused a write");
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
    // The wizard asks the keychain off the window's thread; the warning comes with its answer.
    if (m_wizard->appSettings().apiKeyUnread) {
        connect(m_wizard, &TranslationWizard::apiKeyRead, this, &MainWindow::warnWhenKeyringIsUnreachable,
                Qt::SingleShotConnection);
        return;
    }
    const Settings &settings = m_wizard->appSettings();
    // A keyring that is locked or does not answer runs, and may hold the key: the footer says so
    // in its own words. This box is for a machine with no keyring to reach.
    if (!settings.apiKeyReadError || TranslationErrorType::isKeyringWaiting(m_wizard->apiKeyReadFailure()))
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
