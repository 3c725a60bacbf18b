#include "TestEnvironment.h"

#include <QDir>

namespace TestEnvironment {

static QString fromEnvironment(const char *name, const char *fallback)
{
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

QString fixturesDir()
{
    return QString::fromUtf8(LIRN_TEST_FIXTURES_DIR);
}

QString fixture(const QString &relativePath)
{
    return QDir(fixturesDir()).filePath(relativePath);
}

} // namespace TestEnvironment
