/*
 * Writes UTF-8 text to stdout under one shared lock and flushes after each write.
 */
#include "Console.h"

#include <QMutex>

#include <cstdio>

namespace parlvane::Console {

static QMutex &outputLock()
{
    static QMutex lock;
    return lock;
}

void printRaw(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QMutexLocker locker(&outputLock());
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void print(const QString &line)
{
    // The line feed is joined on first, so both go out under a single lock.
    printRaw(line + QLatin1Char('\n'));
}

void flush()
{
    QMutexLocker locker(&outputLock());
    std::fflush(stdout);
}

} // namespace parlvane::Console
