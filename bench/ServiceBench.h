#pragma once

// What the benchmarks of the translation service share: a home of their own (so their own
// service instance and worker environment) and the OpenAI stand-in.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

} // namespace ServiceBench
