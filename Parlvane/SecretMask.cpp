#include "SecretMask.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>

namespace parlvane::SecretMask {

namespace {

QMutex lock;
QSet<QString> secrets;

} // namespace

void remember(const QString &given)
{
    // The worker sends the key without the spaces around it, and that is what a server may
    // quote back; the trimmed key is found inside the untrimmed one as well.
    const QString secret = given.trimmed();
    // Very short values would mask ordinary words.
    if (secret.size() < 6)
        return;
    QMutexLocker locker(&lock);
    secrets.insert(secret);
}

QString apply(const QString &text)
{
    static const QRegularExpression keyShape(QStringLiteral(R"(sk-[A-Za-z0-9_\-]{6,})"));
    static const QRegularExpression bearer(QStringLiteral(R"((?i)(bearer\s+)\S+)"));
    QString masked = text;
    {
        QMutexLocker locker(&lock);
        for (const QString &secret : std::as_const(secrets))
            masked.replace(secret, QStringLiteral("***"));
    }
    masked.replace(keyShape, QStringLiteral("sk-***"));
    masked.replace(bearer, QStringLiteral("\\1***"));
    return masked;
}

} // namespace parlvane::SecretMask
