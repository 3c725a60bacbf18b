#include "Keychain.h"

#include <QList>

// For the calls that make a keyring by its path, which tell a keyring made from none.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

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

KeychainError::Code codeOf(const GError *error)
{
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT))
        return KeychainError::Code::NoAnswer;
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return KeychainError::Code::Locked;
    return KeychainError::Code::ServiceFailure;
}

// What a call finds when the keyring its service was made with has left the bus (it ended, or
// another runs in its place): the call went to a name nobody has any more.
class KeyringGone : public KeychainError
{
public:
    using KeychainError::KeychainError;
};

[[noreturn]] void throwFrom(GError *error, const char *operation)
{
    const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    const KeychainError::Code code = codeOf(error);
    const bool gone = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    g_clear_error(&error);
    const QString description =
        QStringLiteral("The keychain could not %1 the item: %2").arg(QString::fromUtf8(operation), message);
    if (gone)
        throw KeyringGone(description, code);
    throw KeychainError(description, code);
}

// How many prompts the keyring raised for this process's calls are up, and whom to tell.
struct PromptsUp
{
    std::mutex mutex;
    int up = 0;
    // Every prompt raised so far, each counted as it goes up.
    quint64 raised = 0;
    std::function<void(bool)> told;
};

PromptsUp &promptsUp()
{
    static PromptsUp prompts;
    return prompts;
}

void countPromptUp(int change)
{
    PromptsUp &prompts = promptsUp();
    const std::lock_guard lock(prompts.mutex);
    const bool wasUp = prompts.up > 0;
    prompts.up += change;
    if (change > 0)
        prompts.raised += quint64(change);
    if (prompts.told && wasUp != (prompts.up > 0))
        prompts.told(prompts.up > 0);
}

// Whether calls may let the keyring raise a prompt (see Keychain::raisePrompts).
std::atomic<bool> promptsRaised{true};

// libsecret hands each prompt the keyring raises (to unlock a collection, or to make one) to the
// service's prompt_sync or prompt_async, where the call waits, with no time limit, until the
// keyring's user answers the prompt or dismisses it. The service of these calls performs it as
// libsecret's own does, and counts it up meanwhile; once prompts are no longer raised, it refuses
// the call as locked without showing the prompt.
SecretServiceClass *libsecretService = nullptr;

GError *lockedWithoutPrompt()
{
    return g_error_new_literal(
        SECRET_ERROR, SECRET_ERROR_IS_LOCKED,
        "The keyring is locked, and no unlock prompt is raised as Lirn Translate quits");
}

GVariant *promptCounted(SecretService *self, SecretPrompt *prompt, GCancellable *cancellable,
                        const GVariantType *returnType, GError **error)
{
    if (!promptsRaised) {
        g_propagate_error(error, lockedWithoutPrompt());
        return nullptr;
    }
    countPromptUp(1);
    GVariant *result = libsecretService->prompt_sync(self, prompt, cancellable, returnType, error);
    countPromptUp(-1);
    return result;
}

// A prompt its user dismissed ends the call with this error.
bool isDismissal(const GError *error)
{
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Performed here rather than by libsecret's own: a keyring that leaves the bus while its prompt is
// up ends the prompt with neither a result nor an error, which libsecret's own never hands back,
// leaving its caller waiting for good. Here that prompt ends the call as the keyring gone. A
// dismissed prompt ends with a result of no use to the call (gnome-keyring's is an empty string),
// which libsecret's own turns into neither too: here it ends the call as dismissed.
void promptCountedAsync(SecretService *self, SecretPrompt *prompt, const GVariantType *returnType,
                        GCancellable *cancellable, GAsyncReadyCallback callback, gpointer userData)
{
    GTask *task = g_task_new(self, cancellable, callback, userData);
    if (!promptsRaised) {
        g_task_return_error(task, lockedWithoutPrompt());
        g_object_unref(task);
        return;
    }
    if (returnType)
        g_task_set_task_data(task, g_variant_type_copy(returnType), GDestroyNotify(g_variant_type_free));
    countPromptUp(1);
    secret_prompt_perform(
        prompt, nullptr, nullptr, cancellable,
        [](GObject *source, GAsyncResult *result, gpointer performing) {
            GTask *task = G_TASK(performing);
            countPromptUp(-1);
            const auto *wanted = static_cast<const GVariantType *>(g_task_get_task_data(task));
            GError *error = nullptr;
            GVariant *value = secret_prompt_perform_finish(SECRET_PROMPT(source), result, &error);
            if (value && (!wanted || g_variant_is_of_type(value, wanted))) {
                g_task_return_pointer(task, value, GDestroyNotify(g_variant_unref));
            } else if (value) {
                g_variant_unref(value);
                g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_CANCELLED,
                                        "The keyring's prompt was dismissed");
            } else if (error) {
                g_task_return_error(task, error);
            } else {
                g_task_return_new_error(task, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN,
                                        "The keyring left the bus while its prompt was up");
            }
            g_object_unref(task);
        },
        task);
}

GVariant *promptCountedFinish(SecretService *, GAsyncResult *result, GError **error)
{
    return static_cast<GVariant *>(g_task_propagate_pointer(G_TASK(result), error));
}

GType promptCountingServiceType()
{
    static const GType type = g_type_register_static_simple(
        SECRET_TYPE_SERVICE, "LirnPromptCountingService", sizeof(SecretServiceClass),
        [](gpointer serviceClass, gpointer) {
            libsecretService = static_cast<SecretServiceClass *>(g_type_class_peek_parent(serviceClass));
            auto *counting = static_cast<SecretServiceClass *>(serviceClass);
            counting->prompt_sync = promptCounted;
            counting->prompt_async = promptCountedAsync;
            counting->prompt_finish = promptCountedFinish;
        },
        sizeof(SecretService), nullptr, GTypeFlags(0));
    return type;
}

// The one service of the process's calls, kept as libsecret keeps its shared one: made at the
// first call, and let go by a call that finds the keyring it reached gone from the bus, its
// sessions gone with it, so that the next is made with whichever keyring runs then.
struct CountingService
{
    std::mutex mutex;
    SecretService *service = nullptr;
};

CountingService &countingService()
{
    static CountingService shared;
    return shared;
}

void dropCountingService(SecretService *gone)
{
    CountingService &shared = countingService();
    SecretService *dropped = nullptr;
    {
        const std::lock_guard lock(shared.mutex);
        if (shared.service == gone)
            dropped = std::exchange(shared.service, nullptr);
    }
    if (dropped)
        g_object_unref(dropped);
}

SecretService *sharedCountingService(GError **error)
{
    CountingService &shared = countingService();
    const std::lock_guard lock(shared.mutex);
    if (!shared.service)
        shared.service = secret_service_open_sync(promptCountingServiceType(), nullptr, SECRET_SERVICE_NONE,
                                                  nullptr, error);
    return shared.service ? SECRET_SERVICE(g_object_ref(shared.service)) : nullptr;
}

// Makes `call` with the service of the process's calls. A call that finds the keyring gone from
// the bus (it ended and another started, as after a crash or an upgrade) lets the service go and
// is made once more, with the keyring that runs now, if one does.
template <typename Call> auto withService(const Call &call)
{
    for (bool again = false;; again = true) {
        GError *error = nullptr;
        const std::unique_ptr<SecretService, decltype(&g_object_unref)> service(sharedCountingService(&error),
                                                                               &g_object_unref);
        if (!service)
            throwFrom(error, "reach the Secret Service for");
        try {
            return call(service.get());
        } catch (const KeyringGone &) {
            dropCountingService(service.get());
            if (again)
                throw;
        }
    }
}

// The matching items of this scope, locked ones included; the service is asked to unlock them
// first, while prompts are raised. An item of another scope (or with one, when none is set) is
// left out, so that unscoped callers never touch a scoped item.
struct Items
{
    std::unique_ptr<GList, void (*)(GList *)> all{
        nullptr, [](GList *list) { g_list_free_full(list, g_object_unref); }};
    QList<SecretItem *> matching;

    Items(SecretService *service, const Attributes &attributes, SecretSearchFlags extraFlags)
    {
        GError *error = nullptr;
        all.reset(secret_service_search_sync(
            service, schema(), attributes.table.get(),
            SecretSearchFlags(SECRET_SEARCH_ALL |
                              (promptsRaised ? SECRET_SEARCH_UNLOCK : SECRET_SEARCH_NONE) | extraFlags),
            nullptr, &error));
        if (error)
            throwFrom(error, "look up");
        for (GList *entry = all.get(); entry; entry = entry->next) {
            SecretItem *item = SECRET_ITEM(entry->data);
            GHashTable *itemAttributes = secret_item_get_attributes(item);
            const char *scope = static_cast<const char *>(g_hash_table_lookup(itemAttributes, "scope"));
            if (QByteArray(scope) == attributes.scope)
                matching.append(item);
            g_hash_table_unref(itemAttributes);
        }
    }
};

// Asks the keyring to unlock `collection`, which raises its unlock prompt. Unlocked, `error` is
// cleared; dismissed, it stays as it was; a call that fails says why in its place.
bool unlock(SecretService *service, SecretCollection *collection, GError **error)
{
    GList objects{collection, nullptr, nullptr};
    GError *unlockError = nullptr;
    if (secret_service_unlock_sync(service, &objects, nullptr, nullptr, &unlockError) > 0) {
        g_clear_error(error);
        return true;
    }
    if (unlockError && !isDismissal(unlockError)) {
        g_clear_error(error);
        g_propagate_error(error, std::exchange(unlockError, nullptr));
    }
    g_clear_error(&unlockError);
    return false;
}

// The collection a new item goes to. A keyring that has none (on a desktop that logs in by itself
// from its first start, nothing gave it a password to make the login keyring with) is asked to
// make one under the default alias, as libsecret's own store does, while prompts are raised: it
// asks its user for the new keyring's password with its own prompt.
SecretCollection *defaultCollection(SecretService *service, GError **error)
{
    SecretCollection *collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, error);
    if (collection || *error)
        return collection;
    if (!promptsRaised) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "there is no default keyring");
        return nullptr;
    }
    const std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> properties(
        g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, GDestroyNotify(g_variant_unref)),
        &g_hash_table_unref);
    g_hash_table_insert(properties.get(), gpointer("org.freedesktop.Secret.Collection.Label"),
                        g_variant_ref_sink(g_variant_new_string("Default keyring")));
    // The path of the keyring made; "/" where its prompt was dismissed and none was.
    const std::unique_ptr<gchar, decltype(&g_free)> path(
        secret_service_create_collection_dbus_path_sync(service, properties.get(), SECRET_COLLECTION_DEFAULT,
                                                        SECRET_COLLECTION_CREATE_NONE, nullptr, error),
        &g_free);
    if (path && g_strcmp0(path.get(), "/") != 0)
        return secret_collection_new_for_dbus_path_sync(service, path.get(), SECRET_COLLECTION_NONE, nullptr,
                                                        error);
    if (!*error || isDismissal(*error)) {
        g_clear_error(error);
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                            "there is no default keyring, and none was made, as its prompt was dismissed");
    }
    return nullptr;
}

} // namespace

KeychainError::KeychainError(QString description, Code code)
    : LirnError(QStringLiteral("KeychainError"), int(code), std::move(description))
{}

bool KeychainError::waitsForItsUser(int code)
{
    return code == int(Code::NoAnswer) || code == int(Code::Locked);
}

Keychain::Keychain(QString service)
    : m_service(std::move(service))
{}

std::optional<QString> Keychain::read(const QString &account) const
{
    return withService([&](SecretService *service) -> std::optional<QString> {
        const Items items(service, Attributes(m_service, account), SECRET_SEARCH_LOAD_SECRETS);
        if (items.matching.isEmpty())
            return std::nullopt;
        // An item whose secret could not be loaded lies in a locked keyring: that is a failure, not
        // a missing item.
        SecretValue *value = secret_item_get_secret(items.matching.first());
        if (!value)
            throw KeychainError(QStringLiteral("The keychain could not read the item: the keyring is locked"),
                                KeychainError::Code::Locked);
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        QString text = QString::fromUtf8(bytes, qsizetype(length));
        secret_value_unref(value);
        return text;
    });
}

void Keychain::store(const QString &account, const QString &text) const
{
    const Attributes attributes(m_service, account);
    QByteArray secret = text.toUtf8();
    const std::unique_ptr<SecretValue, decltype(&secret_value_unref)> value(
        secret_value_new(secret.constData(), secret.size(), "text/plain"), &secret_value_unref);
    secret.fill('\0');
    withService([&](SecretService *service) {
        GError *error = nullptr;
        bool stored = false;
        // An item that another program deletes between the look-up and the write is looked up once
        // more, and then made anew.
        for (int lookUp = 0; !stored && lookUp < 2; ++lookUp) {
            g_clear_error(&error);
            const Items items(service, attributes, SECRET_SEARCH_NONE);
            if (!items.matching.isEmpty()) {
                stored = secret_item_set_secret_sync(items.matching.first(), value.get(), nullptr, &error);
                if (!stored && !(g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                                 g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
                                 g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)))
                    break;
                continue;
            }
            SecretCollection *collection = defaultCollection(service, &error);
            if (!collection)
                break;
            const QByteArray label = (m_service % u' ' % account).toUtf8();
            const auto create = [&] {
                SecretItem *item =
                    secret_item_create_sync(collection, schema(), attributes.table.get(), label.constData(),
                                            value.get(), SECRET_ITEM_CREATE_NONE, nullptr, &error);
                if (item)
                    g_object_unref(item);
                return item != nullptr;
            };
            stored = create();
            // A locked collection refuses a new item at once, with no prompt of its own: while
            // prompts are raised, the keyring is asked to unlock it, and the item is made once more.
            if (!stored && promptsRaised && g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) &&
                unlock(service, collection, &error))
                stored = create();
            g_object_unref(collection);
            break;
        }
        if (error || !stored)
            throwFrom(error, "store");
    });
}

void Keychain::tellPromptUp(std::function<void(bool up)> told)
{
    PromptsUp &prompts = promptsUp();
    const std::lock_guard lock(prompts.mutex);
    prompts.told = std::move(told);
}

quint64 Keychain::promptsShown()
{
    PromptsUp &prompts = promptsUp();
    const std::lock_guard lock(prompts.mutex);
    return prompts.raised;
}

void Keychain::raisePrompts(bool raised)
{
    promptsRaised = raised;
}

bool Keychain::remove(const QString &account) const
{
    // Items are deleted one by one: the library's own clear call reports a locked item as
    // "nothing deleted" instead of as an error.
    return withService([&](SecretService *service) {
        const Items items(service, Attributes(m_service, account), SECRET_SEARCH_NONE);
        for (SecretItem *item : items.matching) {
            GError *error = nullptr;
            if (!secret_item_delete_sync(item, nullptr, &error) || error)
                throwFrom(error, "delete");
        }
        return !items.matching.isEmpty();
    });
}
