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

void freeItems(GList *items)
{
    g_list_free_full(items, g_object_unref);
}

using ItemList = std::unique_ptr<GList, decltype(&freeItems)>;

// Every matching item, locked ones included; the service is asked to unlock them first.
ItemList search(const QString &service, const QString &account, SecretSearchFlags extraFlags)
{
    GError *error = nullptr;
    SecretService *secretService = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!secretService)
        throwFrom(error, "reach the Secret Service for");
    Attributes attributes(service, account);
    ItemList items(
        secret_service_search_sync(secretService, schema(), attributes.table.get(),
                                   SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | extraFlags),
                                   nullptr, &error),
        &freeItems);
    g_object_unref(secretService);
    if (error)
        throwFrom(error, "look up");
    return items;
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
    const ItemList items = search(m_service, account, SECRET_SEARCH_LOAD_SECRETS);
    if (!items)
        return std::nullopt;
    // An item whose secret could not be loaded lies in a locked keyring: that is a failure, not
    // a missing item.
    SecretValue *value = secret_item_get_secret(SECRET_ITEM(items->data));
    if (!value)
        throw KeychainError(QStringLiteral("The keychain could not read the item: the keyring is locked"));
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QString text = QString::fromUtf8(bytes, qsizetype(length));
    secret_value_unref(value);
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
    // Items are deleted one by one: the library's own clear call reports a locked item as
    // "nothing deleted" instead of as an error.
    const ItemList items = search(m_service, account, SECRET_SEARCH_NONE);
    for (GList *item = items.get(); item; item = item->next) {
        GError *error = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(item->data), nullptr, &error) || error)
            throwFrom(error, "delete");
    }
    return items != nullptr;
}
