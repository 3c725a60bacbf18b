#pragma once

// What the benchmarks of the translation service share: a home of their own (so their own
// service instance and worker environment) and the OpenAI stand-in.

#include "Drellin/Models/Settings.h"
#include "ReviewBenchRun.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace ServiceBench {

// Points HOME and XDG_RUNTIME_DIR into `scratch` and makes the workers' environment there: a
// bare virtual environment is enough for the standard-library worker. False when it fails.
inline bool prepareHome(const QTemporaryDir &scratch)
{
    QDir(scratch.path()).mkpath(QStringLiteral("home"));
    QDir(scratch.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(scratch.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(scratch.filePath(QStringLiteral("home"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.filePath(QStringLiteral("runtime"))));
    return QProcess::execute(QStringLiteral("python3"),
                             {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--without-pip"),
                              scratch.filePath(QStringLiteral("home/.lirn/venv"))}) == 0;
}

// Starts tests/support/fake_openai.py with `arguments` and points the workers at it; its port,
// or 0 when it did not start.
inline int startFakeOpenAI(QProcess &fake, const QStringList &arguments)
{
    fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fake.start(QStringLiteral("python3"),
               QStringList{QDir(QStringLiteral(LIRN_TEST_SUPPORT_DIR)).filePath(QStringLiteral("fake_openai.py"))} +
                   arguments);
    fake.waitForStarted();
    while (!fake.canReadLine() && fake.waitForReadyRead(60000)) {
    }
    const int port = fake.readLine().trimmed().mid(5).toInt();
    if (port > 0)
        qputenv("OPENAI_BASE_URL", QStringLiteral("http://127.0.0.1:%1/v1").arg(port).toUtf8());
    return port;
}

// Runs this program again inside dbus-run-session, marked by LIRN_BENCH_SESSION; returns only
// when that cannot start. The API key lives in the desktop's keyring, so a benchmark that
// translates runs in a session of its own with a throw-away keyring.
inline void runInOwnSession(int argc, char **argv)
{
    qputenv("LIRN_BENCH_SESSION", "1");
    std::vector<char *> arguments{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
    for (int index = 0; index < argc; ++index)
        arguments.push_back(argv[index]);
    arguments.push_back(nullptr);
    execvp("dbus-run-session", arguments.data());
    std::perror("dbus-run-session");
}

// Starts an unlocked keyring for the Secret Service of this session, keeping its files in the
// temporary home; false when it does not start.
inline bool startKeyring()
{
    QProcess keyring;
    keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    keyring.write("lirn-bench");
    keyring.closeWriteChannel();
    if (!keyring.waitForFinished(60000) || keyring.exitCode() != 0)
        return false;
    for (const QByteArray &line : keyring.readAllStandardOutput().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            qputenv(line.left(equals).constData(), line.mid(equals + 1));
    }
    return true;
}

// How many requests the OpenAI stand-in at `port` has answered.
inline int requestsAnswered(int port)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest{QUrl(QStringLiteral("http://127.0.0.1:%1/_stats").arg(port))});
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return QJsonDocument::fromJson(reply->readAll())[QStringLiteral("requests")].toInt();
}

// What a benchmark that translates through the window's models does first, inside its own
// session: a home of its own in `scratch` with the workers' environment and a keyring. False,
// with a line on standard error, when that fails.
inline bool prepareTranslatingHome(const QTemporaryDir &scratch)
{
    ReviewBenchRun::useTemporaryHome(scratch);
    if (prepareHome(scratch) && startKeyring())
        return true;
    std::fprintf(stderr, "cannot make the worker environment or the keyring\n");
    return false;
}

// Starts the OpenAI stand-in counting requests without keeping them (a big run sends hundreds
// of thousands) and stores `apiKey` as the application's key; the stand-in's port, or 0, with a
// line on standard error, when either fails.
inline int startCountingStandIn(QProcess &fake, const QString &apiKey)
{
    const int port = startFakeOpenAI(fake, {QStringLiteral("--no-record")});
    if (port <= 0) {
        std::fprintf(stderr, "the OpenAI stand-in did not start\n");
        return 0;
    }
    Settings::updateShared([&](Settings &settings) { settings.apiKey = apiKey; });
    if (Settings::shared().apiKey.isEmpty()) {
        std::fprintf(stderr, "the keyring did not keep the API key\n");
        return 0;
    }
    return port;
}

} // namespace ServiceBench
