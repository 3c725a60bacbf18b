/*
 * Runs the built program as real child processes and checks what can be seen from outside: exit
 * codes, the log on standard output and the installed files. The first test starts one instance,
 * waits for its socket, then launches a second with a URL and looks for the effect in the first
 * one's output. The second test installs the build into a temporary prefix and reads the desktop
 * file from there.
 */
#include "Drellin/Services/ApplicationSupport.h"
#include "Platform/SingleInstance.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// An application URL opened while Lirn runs starts a second launch, which hands the URL to the
// running instance and leaves; the desktop file registers the URL scheme.
class TestDeepLinkHandOver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondLaunchHandsItsURLToTheRunningInstance()
    {
        const QString lirn = QDir(TestEnvironment::binDir()).filePath(QStringLiteral("lirn"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(lirn, {});
        QVERIFY(first.waitForStarted());
        // Built only to learn the socket's path; the name and folder must match those the program
        // uses, or the wait below times out.
        const QString socket =
            SingleInstance(QStringLiteral("com.quelvorn.app.instance"), ApplicationSupport::directory()).socketPath();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 20000);

        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(lirn, {QStringLiteral("lirn://oauth/callback?state=unknown&code=forged")});
        // A launch that became an instance of its own would keep running, so ending in time with
        // code 0 is part of the check.
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        // The running instance handled it: with no sign-in pending, the link is ignored and logged.
        QByteArray output;
        // Each retry appends what has arrived since the last one, as reading empties the buffer
        // and the message may come in pieces.
        QTRY_VERIFY_WITH_TIMEOUT((output += first.readAllStandardOutput())
                                     .contains("Ignored a deep link: no Google sign-in is pending"),
                                 10000);
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }

    void desktopFileInstallsWithTheURLScheme()
    {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QProcess install;
        install.start(QStringLiteral("cmake"),
                      {QStringLiteral("--install"), TestEnvironment::binDir() + QStringLiteral("/.."),
                       QStringLiteral("--prefix"), prefix.path()});
        QVERIFY(install.waitForFinished(60000));
        QCOMPARE(install.exitCode(), 0);
        QFile desktop(prefix.filePath(QStringLiteral("share/applications/lirn.desktop")));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QByteArray text = desktop.readAll();
        // The leading newline ties the key to the start of a line, so a longer key ending in the
        // same word does not match.
        QVERIFY(text.contains("\nMimeType=x-scheme-handler/lirn;"));
        QVERIFY(text.contains("\nExec=lirn %u"));
    }
};

QTEST_GUILESS_MAIN(TestDeepLinkHandOver)
#include "tst_DeepLinkHandOver.moc"
