#include "LirnApplication.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/AppMonitoring.h"
#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/GlossaryManager.h"
#include "Drellin/Services/Integrations/DeepLinkReceiver.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Utilities/ApplicationEnd.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/ParlvaneSetupClient.h"
#include "Drellin/ViewModels/PythonSetupClient.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/FilePicker.h"
#include "Drellin/Views/Wizard/PythonSetupView.h"
#include "Platform/BundleIdentifiers.h"
#include "Platform/SingleInstance.h"
#include "Platform/TerminationSignal.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <malloc.h>

namespace {

// What run() returns, for an end that does not return.
int endStatus = 0;
// How long a start waits for the running instance before it says what holds it.
constexpr int stillWaitingAfterMs = 5000;

// The last of the application's end, once the saves, the queues and the memory are finished: a
// call of the keyring or into the export folder that has not come back (the user quit without
// waiting for it) may come back at any moment, and go on with objects the process's end destroys.
// The process ends here instead.
void endWhileACallIsOut()
{
    if (!threadLeftRunningIsBusy())
        return;
    MainWindow::printLine("Ended with a call of the keyring or the export folder still out");
    std::fflush(nullptr);
    std::_Exit(endStatus);
}

// A start that ends before its window shows says why in a box, as a desktop start has no console.
void showWhyThisStartEnds(const QString &title, const QString &text, const QString &objectName,
                          const QString &reason)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setObjectName(objectName);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(reason);
    box.exec();
}

} // namespace

void LirnApplication::shareMemoryArenas()
{
    mallopt(M_ARENA_MAX, 2);
}

int LirnApplication::run(int argc, char *argv[])
{
    shareMemoryArenas();
    QApplication app(argc, argv);
    ApplicationEnd::add(ApplicationEnd::Step::callsLeftOut, endWhileACallIsOut);
    QApplication::setApplicationName(QStringLiteral("Lirn Translate"));
    QApplication::setOrganizationDomain(QStringLiteral("quelvorn.com"));
    QApplication::setDesktopFileName(QStringLiteral("lirn"));

    // One instance per data folder: a later launch (a second start, or an application URL opened
    // while Lirn runs) hands over to the running one and ends before it touches any file; one
    // made while it quits waits for it to end.
    FileAccess::makePrivateFolder(ApplicationSupport::directory());
    SingleInstance instance(BundleIdentifiers::application() + QStringLiteral(".instance"),
                            ApplicationSupport::directory());
    DeepLinkReceiver deepLinks(QApplication::arguments(), instance);
    // A start from the desktop has no console: while it waits for the running instance (which is
    // still making its window, or quits and finishes its saves, or is stuck), a small window says so
    // and lets its user stop waiting. It holds nothing that moves, so that a wait costs nothing
    // however long it lasts.
    std::unique_ptr<QMessageBox> waiting;
    const SingleInstance::Launch launch = instance.start(deepLinks.urls(), [&waiting, &instance] {
        waiting = std::make_unique<QMessageBox>(
            QMessageBox::Information, QStringLiteral("Lirn Translate"),
            QStringLiteral("Waiting for the Lirn Translate that is already running: this start goes on "
                           "once it answers, or once it has ended."),
            QMessageBox::NoButton);
        waiting->setObjectName(QStringLiteral("instanceWaitWindow"));
        waiting->setTextFormat(Qt::PlainText);
        waiting->setEscapeButton(waiting->addButton(QStringLiteral("Stop Waiting"), QMessageBox::RejectRole));
        // The button, Escape and closing the window.
        QObject::connect(waiting.get(), &QDialog::finished, &instance, &SingleInstance::stopWaiting);
        // A running instance that has answered nothing for this long is held by its end, or does
        // not answer at all: the window says which, as the lock file tells.
        QTimer::singleShot(stillWaitingAfterMs, waiting.get(), [&instance, box = waiting.get()] {
            const QString afterwards = QStringLiteral(
                " This start goes on once it has ended; Stop Waiting ends this start instead.");
            if (instance.runningInstanceQuits()) {
                box->setText(
                    QStringLiteral("The Lirn Translate that is already running is finishing its work "
                                   "as it quits.") +
                    afterwards);
                MainWindow::printLine("Said that the running instance is finishing its work as it quits");
            } else {
                box->setText(QStringLiteral("The Lirn Translate that is already running does not answer.") +
                             afterwards);
                MainWindow::printLine("Said that the running instance does not answer");
            }
        });
        waiting->show();
        MainWindow::printLine("Showed that this start waits for the running instance");
    });
    waiting.reset();
    switch (launch) {
    case SingleInstance::Launch::first:
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::stopListening);
        // Alone in the data folder now, and nothing written there yet. Without the lock another
        // instance may be writing there: what it staged is left alone.
        if (instance.holdsLock())
            OwnFiles::removeLeftStaged();
        else {
            // The same holds for what another instance noted it staged in an export folder.
            FileAccess::setSoleInstance(false);
            MainWindow::printLine(
                "Left the staged files in the data folder alone: without the instance lock, "
                "another instance may be writing them");
        }
        break;
    case SingleInstance::Launch::handedOver:
        return 0;
    case SingleInstance::Launch::stopped:
        MainWindow::printLine(
            "Stopped waiting for the Lirn Translate that is already running; this start ends.");
        return 1;
    case SingleInstance::Launch::unanswered:
        showWhyThisStartEnds(QStringLiteral("Lirn Translate Is Already Running"),
                             QStringLiteral("This start cannot hand over to the Lirn Translate that is "
                                            "already running."),
                             QStringLiteral("instanceUnansweredAlert"), instance.reason());
        return 1;
    case SingleInstance::Launch::refused:
        showWhyThisStartEnds(QStringLiteral("Lirn Translate Cannot Start"),
                             QStringLiteral("Lirn Translate cannot tell whether it is already running."),
                             QStringLiteral("instanceLockRefusedAlert"), instance.reason());
        return 1;
    }

    AppTheme::apply(app);
    AppMonitoring::start();
    AppMonitoring::log(QStringLiteral("app.started"), 2);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        MainWindow::printLine("🛑 Application terminating...");
        AppMonitoring::flush(3.0);
    });
    MainWindow::printLine("✅ AppDelegate initialized and termination observer registered");

    auto previousState = QGuiApplication::applicationState();
    QObject::connect(&app, &QGuiApplication::applicationStateChanged,
                     [&previousState](Qt::ApplicationState state) {
                         if (previousState == Qt::ApplicationActive &&
                             (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended))
                             MainWindow::printLine("App moved to background");
                         previousState = state;
                     });

    int status = 0;
    {
        MainWindow window(makeParlvaneSetupClient(), FilePicker::dialog());
        window.show();
        QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
            MainWindow::printLine("Brought the window to the front for a later start");
            window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            window.raise();
            window.activateWindow();
        });
        // SIGTERM (the session ending, systemd, `kill`), SIGHUP and SIGINT (from the terminal it was
        // started in) take the window's quit, asking nothing:
        // what the user typed is saved, and the keyring waited for, before the process ends.
        TerminationSignal termination;
        QObject::connect(&termination, &TerminationSignal::received, &window, &MainWindow::quitWithoutAsking);
        // A session asks for its data at a checkpoint as at its end, which Qt does not tell
        // apart: the key typed goes to the keyring, and nothing quits. The session's end closes
        // the window, which asks what the window's quit asks.
        QObject::connect(
            &app, &QGuiApplication::commitDataRequest, &window,
            [&window](QSessionManager &) { window.wizard()->storeTypedKey(); }, Qt::DirectConnection);
        deepLinks.start();
        status = app.exec();
    }
    // The window has gone; the session saves and glossary saves it left are finished here, and the
    // rest of the application's end (the work pool, the working-file writes, the memory) as `app`
    // goes. The instance lock outlives `instance` and is let go only as the process ends, so a
    // later start meanwhile waits for all of that, however long it takes, unless its user stops it.
    SessionRecorder::finishSaves();
    GlossaryManager::shared().finishWrites();
    endStatus = status;
    return status;
}
