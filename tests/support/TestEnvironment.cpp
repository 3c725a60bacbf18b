#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace TestEnvironment {

static QString fromEnvironment(const char *name, const char *fallback)
{
    // A variable set to an empty text counts as unset.
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

QString binDir()
{
    return fromEnvironment("LIRN_BIN_DIR", LIRN_BIN_DIR);
}

QString supportDir()
{
    return fromEnvironment("LIRN_TEST_SUPPORT_DIR", LIRN_TEST_SUPPORT_DIR);
}

void endsWithTest(QProcess &process)
{
    // Must be set before the process starts, as it runs in the child between fork and exec. The
    // program's id is captured beforehand, because getpid() in there would give the child's own.
    process.setChildProcessModifier([program = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program may have ended before the signal was asked for.
        if (::getppid() != program)
            ::_exit(1);
    });
}

QString fixturesDir()
{
    return QString::fromUtf8(LIRN_TEST_FIXTURES_DIR);
}

QString fixture(const QString &relativePath)
{
    return QDir(fixturesDir()).filePath(relativePath);
}

bool uvInstalledSystemWide()
{
    for (const char *uv : {"/usr/local/bin/uv", "/opt/homebrew/bin/uv"}) {
        if (QFileInfo(QString::fromUtf8(uv)).isExecutable())
            return true;
    }
    return false;
}

bool installFakeUV(const QString &path)
{
    QFile source(QDir(supportDir()).filePath(QStringLiteral("fake_uv")));
    // The interpreter itself, not a launcher script that would look for its tools on the PATH.
    QProcess probe;
    // Asks the interpreter for its own path, since the python3 found on the PATH may be a wrapper.
    probe.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import sys; print(sys.executable)")});
    if (!probe.waitForFinished(60000))
        return false;
    const QString python = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    if (python.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()) || !source.open(QIODevice::ReadOnly))
        return false;
    QByteArray script = source.readAll();
    const QByteArray shebang = "#!" + QFile::encodeName(python);
    // Replaces the first line up to its newline, which stays: "#!/usr/bin/env python3" becomes,
    // say, "#!/usr/bin/python3".
    script.replace(0, script.indexOf('\n'), shebang);
    QFile uv(path);
    return uv.open(QIODevice::WriteOnly) && uv.write(script) == script.size() &&
           uv.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace TestEnvironment
