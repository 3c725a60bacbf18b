#include "Keychain.h"

#include <libsecret/secret.h>

#include <memory>

namespace {

// Items are matched by their attributes alone, whatever schema name another program stored
// them under.
const SecretSchema *schema()
{
    static const SecretSchema theSchema = {
        "com.quelvorn.app.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"scope", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &theSchema;
}

struct Attributes
{
    QByteArray service;
    QByteArray account;
    QByteArray scope;
    std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> table{
        g_hash_table_new(g_str_hash, g_str_equal), &g_hash_table_unref};

    Attributes(const QString &serviceName, const QString &accountName)
        : service(serviceName.toUtf8())
        , account(accountName.toUtf8())
        , scope(qgetenv("LIRN_KEYCHAIN_SCOPE"))
    {
        g_hash_table_insert(table.get(), gpointer("service"), service.data());
        g_hash_table_insert(table.get(), gpointer("account"), account.data());
        if (!scope.isEmpty())
            g_hash_table_insert(table.get(), gpointer("scope"), scope.data());
    }
};

[[noreturn]] void throwFrom(GError *error, const char *operation)
{
    const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    throw KeychainError(
        QStringLiteral("The keychain could not %1 the item: %2").arg(QString::fromUtf8(operation), message));
}

} // namespace

KeychainError::KeychainError(QString description)
    : LirnError(QStringLiteral("KeychainError"), int(Code::ServiceFailure), std::move(description))
{}

Keychain::Keychain(QString service)
    : m_service(std::move(service))
{}

std::optional<QString> Keychain::read(const QString &account) const
{
    Attributes attributes(m_service, account);
    GError *error = nullptr;
    gchar *secret = secret_password_lookupv_sync(schema(), attributes.table.get(), nullptr, &error);
    if (error)
        throwFrom(error, "read");
    if (!secret)
        return std::nullopt;
    QString text = QString::fromUtf8(secret);
    secret_password_free(secret); // wipes the library's copy
    return text;
}

void Keychain::store(const QString &account, const QString &text) const
{
    Attributes attributes(m_service, account);
    const QByteArray label = (m_service % u' ' % account).toUtf8();
    QByteArray secret = text.toUtf8();
    GError *error = nullptr;
    const gboolean stored =
        secret_password_storev_sync(schema(), attributes.table.get(), SECRET_COLLECTION_DEFAULT,
                                    label.constData(), secret.constData(), nullptr, &error);
    secret.fill('\0');
    if (error || !stored)
        throwFrom(error, "store");
}

bool Keychain::remove(const QString &account) const
{
    Attributes attributes(m_service, account);
    GError *error = nullptr;
    const gboolean removed = secret_password_clearv_sync(schema(), attributes.table.get(), nullptr, &error);
    if (error)
        throwFrom(error, "delete");
    return removed;
}
