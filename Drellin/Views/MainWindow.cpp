#include "MainWindow.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/ViewModels/ParlvaneSetupClient.h"
#include "Drellin/ViewModels/PythonSetupViewModel.h"
#include "Drellin/ViewModels/TranslationErrorType.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/Views/Components/ClickShield.h"
#include "Drellin/Views/Components/FocusReturn.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Wizard/FilePicker.h"
#include "Drellin/Views/Wizard/PythonSetupView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "Platform/SoftwareUpdater.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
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
    // Control-Q over the window's own sheets and questions, and their comings and goings.
    qApp->installEventFilter(this);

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

MainWindow::~MainWindow()
{
    // The children go next, the models among them, and what a model finishes as it goes (a
    // service call failing as its client goes) reaches no window that is going.
    qApp->removeEventFilter(this);
    for (QObject *sender :
         std::initializer_list<QObject *>{m_pythonSetup, m_wizard, m_updater, &KeyringWrites::shared()})
        sender->disconnect(this);
}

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
// How long the quit waits for what goes out before it asks: a file written to a local folder
// takes milliseconds, a network share or a web service that does not answer may take minutes.
constexpr int exportWaitAtQuit = 2000;
// How long a quit that asks nobody waits for what stands over the window to go: a sheet saves the
// edit typed in it in milliseconds, and whatever still stands after that is left as it is.
constexpr int coverWaitAtQuit = 2000;

// How long after the keyring let a write time out the keyring question offers it again: the quit
// goes on moments after the keyring answers again, and a keyring that does not answer is not
// called without a pause.
constexpr int keyringRetryWhileAsking = 5000;

const QString keyringQuestionTitle = QStringLiteral("Quit Before the Keyring Saves?");

// What the keyring question tells the user to do: the quit goes on by itself only once a keyring
// that let a write time out takes it; a locked keyring, whose prompt the user dismissed, and any
// other refusal wait for another quit.
QString keyringQuestionAdvice(const KeyringWrites &writes)
{
    if (writes.refusedOnly(KeyringWrites::Refusals::Unanswered))
        return QStringLiteral(
            "If you quit now, it is lost. Unlock the keyring, or answer its prompt, and Lirn "
            "Translate quits as soon as it is saved.");
    const QString mend = writes.refusedOnly(KeyringWrites::Refusals::WaitingForTheUser)
                             ? QStringLiteral("unlock the keyring")
                             : QStringLiteral("make sure a keyring is running and unlocked");
    return QStringLiteral("If you quit now, it is lost. Cancel, ") + mend +
           QStringLiteral(", then quit again: the quit offers it to the keyring first.");
}

QString underWayText(const RowExports::Sending &sending)
{
    QStringList underWay;
    if (sending.appStoreConnect)
        underWay.append(QStringLiteral("App Store texts are being pushed to App Store Connect."));
    if (sending.googleDocument)
        underWay.append(QStringLiteral("A Google document is being made."));
    if (sending.file)
        underWay.append(QStringLiteral("A translated file is being saved."));
    if (sending.waitsForFolder)
        underWay.append(QStringLiteral("A translated file waits for the export folder to answer."));
    return underWay.join(u' ');
}

// What a quit before the answers leaves. The run on screen stays recorded, and says what is not
// known of its exports when it is continued; a run the user started over from is recorded no more.
QString notKnownAfterQuitText(bool runOnScreenSends)
{
    const QString notKnown =
        QStringLiteral("If you quit before the answer comes, Lirn Translate cannot tell what arrived");
    return notKnown + (runOnScreenSends ? QStringLiteral(", and says so when you continue this translation.")
                                        : QStringLiteral("."));
}

// `cover` as a question only the user answers, or null when it is none.
Question *onlyTheUsersQuestion(QWidget *cover)
{
    auto *question = qobject_cast<Question *>(cover);
    return question && question->onlyTheUserAnswers() ? question : nullptr;
}

} // namespace

void MainWindow::quitWithoutAsking()
{
    printLine("Quitting without asking anything, as the system asked");
    m_askNobody = true;
    // Nobody is there to answer an unlock prompt: what the keyring takes without one is kept, and
    // what it does not is said.
    Keychain::raisePrompts(false);
    // What stands over the window and does not go at once is waited for a short while only.
    QTimer::singleShot(coverWaitAtQuit, this, [this] {
        m_coversLeft = true;
        if (m_quitWaits)
            close();
    });
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    // A quit without asking closes the questions of the quit too, and goes its own way.
    for (QMessageBox *asking : {m_quitQuestion.data(), m_keyringQuestion.data()}) {
        if (asking && asking->isVisible() && !m_askNobody) {
            asking->raise();
            return;
        }
    }
    if (coversStay())
        return;
    // What the user asked the keyring to keep is not lost at the quit: it is waited for, and
    // asked about when the keyring does not take it.
    m_wizard->storeTypedKey();
    if (!m_consents.withoutKeyring && KeyringWrites::shared().hasUnsaved()) {
        waitForKeyringWrites();
        return;
    }
    // What the translation memory could not store yet is tried once more, without waiting for
    // another program's hold, and asked about when it still cannot be.
    const QString unstored =
        m_consents.withoutMemory ? QString() : TranslationMemoryManager::shared().storeBeforeQuit();
    if (!unstored.isEmpty() &&
        askToQuit(QStringLiteral("quitBeforeMemoryQuestion"),
                  QStringLiteral("Quit Before the Translation Memory Saves?"), unstored,
                  QStringLiteral(
                      "Quitting now leaves the memory without what waits; your documents keep it. "
                      "Cancel, and once the memory can be written, quit again: it stores what waits first."),
                  &QuitConsents::withoutMemory))
        return;
    if (!m_consents.dropTypedListing && m_wizard->fileUploadViewModel()->hasTypedAppStoreTexts() &&
        askToQuit(QStringLiteral("quitWithTypedListingQuestion"),
                  QStringLiteral("Quit Without Your App Store Texts?"),
                  QStringLiteral("The App Store texts you typed have not been added to the translation."),
                  QStringLiteral("If you quit now, they are gone when Lirn Translate starts again."),
                  &QuitConsents::dropTypedListing))
        return;
    // A write whose answer has not come when the application ends leaves unknown what arrived:
    // the quit waits a short while for it, then the user is told, and decides.
    if (!m_consents.whileExporting && m_wizard->exportsSending().any()) {
        waitForExports();
        return;
    }
    event->accept();
    QMainWindow::closeEvent(event);
}

void MainWindow::waitForExports()
{
    if (m_exportWait)
        return;
    auto *wait = new QObject(this);
    m_exportWait = wait;
    // Ended once, by whichever comes first: the other may still come before the wait is gone.
    connect(m_wizard, &TranslationWizard::exportsUnderWayChanged, wait, [this, wait] {
        if (m_exportWait != wait || m_wizard->exportsSending().any())
            return;
        std::exchange(m_exportWait, nullptr)->deleteLater();
        printLine("What went out has ended: quitting");
        close();
    });
    QTimer::singleShot(exportWaitAtQuit, wait, [this, wait] {
        if (m_exportWait != wait)
            return;
        std::exchange(m_exportWait, nullptr)->deleteLater();
        askWhileExporting();
    });
    // One of them failed, or asks the user: the window stays to show it; the user quits again. A
    // quit that asks nobody goes on, and what stands over the window goes with it.
    connect(m_wizard, &TranslationWizard::exportAsksTheUser, wait, [this, wait] {
        if (m_exportWait != wait || m_askNobody)
            return;
        std::exchange(m_exportWait, nullptr)->deleteLater();
        stay();
        printLine("An export the quit waited for failed or asks: staying");
    });
}

void MainWindow::askWhileExporting()
{
    Question *question = askToQuit(
        QStringLiteral("quitWhileExportingQuestion"), QStringLiteral("Quit While Exporting?"),
        underWayText(m_wizard->exportsSending()),
        notKnownAfterQuitText(m_wizard->state()->exportsSending().any()), &QuitConsents::whileExporting);
    if (!question) {
        close();
        return;
    }
    // The question names what is under way as long as it is; once nothing is, there is nothing
    // left to ask, and the quit goes on with what the user answered so far.
    connect(m_wizard, &TranslationWizard::exportsUnderWayChanged, question, [this, question] {
        const RowExports::Sending now = m_wizard->exportsSending();
        if (now.any()) {
            question->setText(underWayText(now));
            question->setInformativeText(notKnownAfterQuitText(m_wizard->state()->exportsSending().any()));
            return;
        }
        question->disconnect(this);
        question->reject();
        close();
    });
    // One of them failed, or asks the user: the question goes as Cancel takes it, and the window
    // stays to show it.
    connect(m_wizard, &TranslationWizard::exportAsksTheUser, question, [this, question] {
        disconnect(m_wizard, nullptr, question, nullptr);
        question->reject();
        printLine("An export the quit waited for failed or asks: staying");
    });
    printLine("Asked before quitting while exporting");
}

Question *MainWindow::askToQuit(const QString &name, const QString &title, const QString &text,
                                const QString &informativeText, bool QuitConsents::*consent)
{
    if (m_askNobody) {
        sayUnanswered(title, text);
        m_consents.*consent = true;
        return nullptr;
    }
    auto *question =
        new Question(name, title, text, QStringLiteral("Cancel"), QStringLiteral("Quit Anyway"), this);
    question->setInformativeText(informativeText);
    connect(question, &Question::answered, this, [this, consent](bool quit) {
        m_quitQuestion = nullptr;
        if (!quit)
            return stay();
        m_consents.*consent = true;
        close();
    });
    m_quitQuestion = question;
    question->open();
    return question;
}

bool MainWindow::isOver(const QWidget *window) const
{
    for (const QWidget *under = window->parentWidget(); under; under = under->window()->parentWidget()) {
        if (under->window() == this)
            return true;
    }
    return false;
}

QList<QWidget *> MainWindow::covers() const
{
    QList<QWidget *> shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window->isVisible() && (type == Qt::Dialog || type == Qt::Sheet) && window->parentWidget() &&
            window->parentWidget()->window() == this)
            shown.append(window);
    }
    return shown;
}

bool MainWindow::coversStay()
{
    // A sheet, card or question over the window goes first, the way its own way out takes it: a
    // question with its safe answer, the retranslation card as cancelled, the unit sheet once the
    // edit typed in it is saved, as Escape saves it. What stays, stays over the window, and the
    // quit waits for it; a question asked meanwhile and given its safe answer ends the quit. A
    // question only the user answers is not closed: the quit waits for the answer, whichever it
    // is, and a quit that asks nobody leaves it unanswered, as an end of the process would.
    for (QWidget *cover : covers()) {
        if (!onlyTheUsersQuestion(cover))
            cover->close();
    }
    const QList<QWidget *> standing = covers();
    m_quitWaits = std::any_of(standing.cbegin(), standing.cend(),
                              [](QWidget *cover) { return !onlyTheUsersQuestion(cover); });
    bool waitsForTheUser = false;
    if (!standing.isEmpty()) {
        for (Question *question : findChildren<Question *>()) {
            if (!question->isVisible())
                continue;
            if (m_askNobody) {
                // Nobody answers it: said, it holds the quit no longer.
                sayUnanswered(question->windowTitle(), question->text());
                m_quitWaits = false;
            } else if (question->onlyTheUserAnswers()) {
                // In front, with the keyboard; after the answer has done its work.
                question->raise();
                question->activateWindow();
                connect(question, &Question::answered, this, &MainWindow::goOnOnceAnswered,
                        Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
                waitsForTheUser = true;
            } else {
                // Already asking: its safe answer ends the quit too.
                connect(question, &Question::answered, this, [this](bool risky) {
                    m_quitWaits &= risky;
                    if (!risky)
                        stay();
                });
            }
        }
    }
    if (m_quitWaits && m_coversLeft) {
        printLine("Quitting with what stands over the window left as it is");
        m_quitWaits = false;
    }
    return m_quitWaits || waitsForTheUser;
}

void MainWindow::goOnOnceAnswered()
{
    // What the answer opened is read first: the quit goes on once it has gone.
    m_quitWaits = !covers().isEmpty();
    if (!m_quitWaits)
        close();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // The menu's quit key reaches this window alone: from a sheet, card or question of its
        // own, each a window of its own, it is taken here.
        if (QKeySequence(static_cast<QKeyEvent *>(event)->keyCombination()) == ClickShield::quitKey() &&
            watched->isWidgetType() && isOver(static_cast<QWidget *>(watched)->window())) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                close();
            return true;
        }
        break;
    case QEvent::Show:
        if (auto *question = qobject_cast<Question *>(watched); question && m_quitWaits) {
            // A question nobody answers is said, and the quit goes on.
            if (m_askNobody)
                goOnWithTheQuit();
            else if (!question->onlyTheUserAnswers())
                connect(question, &Question::answered, this, [this](bool risky) {
                    m_quitWaits &= risky;
                    if (!risky)
                        stay();
                });
        }
        break;
    case QEvent::Hide:
        // What the quit waited for may have gone.
        if (m_quitWaits && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            goOnWithTheQuit();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::goOnWithTheQuit()
{
    // Once the showing or hiding is over.
    QTimer::singleShot(0, this, [this] {
        if (m_quitWaits)
            close();
    });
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
    auto *wait = new QObject(this);
    m_keyringWait = wait;
    // Ended once: a change told again before the wait is gone finds it ended.
    connect(&writes, &KeyringWrites::changed, wait, [this, wait, &writes] {
        if (m_keyringWait != wait)
            return;
        if (writes.hasUnsaved()) {
            if (m_keyringQuestion) {
                m_keyringQuestion->setText(writes.unsaved().join(u'\n'));
                m_keyringQuestion->setInformativeText(keyringQuestionAdvice(writes));
            }
            return;
        }
        std::exchange(m_keyringWait, nullptr)->deleteLater();
        if (m_keyringQuestion)
            m_keyringQuestion->done(QMessageBox::Ok);
        printLine("The keyring took what it was given: quitting");
        close();
    });
    connect(&writes, &KeyringWrites::refused, wait, [this] { askBeforeLosingKeyringWrites(); });
    QTimer::singleShot(keyringWaitAtQuit, wait, [this] { askBeforeLosingKeyringWrites(); });
    // Everything refused is offered again: a keyring unlocked since takes it. A quit that asks
    // nobody raises no unlock prompt meanwhile (see quitWithoutAsking).
    writes.retryRefused();
    printLine("Waiting for the keyring to take what it was given before quitting");
}

void MainWindow::askBeforeLosingKeyringWrites()
{
    if (m_keyringQuestion || !m_keyringWait)
        return;
    KeyringWrites &writes = KeyringWrites::shared();
    if (m_askNobody) {
        // What the keyring has not taken is said, never what it holds.
        sayUnanswered(keyringQuestionTitle, writes.unsaved().join(u' '));
        std::exchange(m_keyringWait, nullptr)->deleteLater();
        m_consents.withoutKeyring = true;
        close();
        return;
    }
    auto *question = new Question(QStringLiteral("quitBeforeKeyringQuestion"), keyringQuestionTitle,
                                  writes.unsaved().join(u'\n'), QStringLiteral("Cancel"),
                                  QStringLiteral("Quit Anyway"), this);
    question->setInformativeText(keyringQuestionAdvice(writes));
    // As the question says, the quit goes on once the keyring takes what it waits for: what the
    // keyring let time out is offered again a while after each refusal, one call of an item at a
    // time, and no more once the question is answered. What it refused while locked is not: the
    // user dismissed its unlock prompt, and another would stand over the question.
    const auto retryLater = [this, question, &writes] {
        QTimer::singleShot(keyringRetryWhileAsking, question, [this, question, &writes] {
            if (m_keyringQuestion == question)
                writes.retryRefused(KeyringWrites::Refusals::Unanswered);
        });
    };
    connect(&writes, &KeyringWrites::refused, question, retryLater);
    retryLater();
    connect(question, &Question::answered, this, [this](bool quit) {
        m_keyringQuestion = nullptr;
        // Closed because the keyring took everything: the quit goes on already.
        if (!m_keyringWait)
            return;
        std::exchange(m_keyringWait, nullptr)->deleteLater();
        if (!quit)
            return stay();
        m_consents.withoutKeyring = true;
        close();
    });
    m_keyringQuestion = question;
    question->open();
    printLine("Asked before quitting with keyring writes not saved");
}

void MainWindow::stay()
{
    // A quit asking nobody goes on, whatever closed its questions.
    if (!m_askNobody)
        m_consents = {};
}

void MainWindow::sayUnanswered(const QString &title, const QString &text)
{
    printLine(qPrintable(QStringLiteral("Quitting without an answer to \"") + title + QStringLiteral("\": ") +
                         text));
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
    // OK is the way out: Escape, the box's close button and the window's quit take it.
    box->setEscapeButton(box->addButton(QMessageBox::Ok));
    box->setDefaultButton(retry);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Closed, the keyboard is back where it was.
    FocusReturn::afterCover(box, this);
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
