#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <libsecret/secret.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <utility>

#include <unistd.h>

// gcr's stand-in prompter for tests, in libgcr-base-3 beside gnome-keyring (whose header comes
// only with GTK's development files): run on a thread of this process, it answers each prompt it
// is shown as it was told to, in turn.
extern "C" {
const gchar *gcr_mock_prompter_start(void);
void gcr_mock_prompter_stop(void);
void gcr_mock_prompter_expect_password_ok(const gchar *password, const gchar *first_property_name, ...);
void gcr_mock_prompter_expect_password_cancel(void);
gboolean gcr_mock_prompter_is_expecting(void);
}

// A D-Bus session bus and an unlocked keyring of one test's own, with this process pointed at
// them, so that the test may lock its keyring without disturbing any other test. Start it before
// anything in the process talks to the Secret Service.
class PrivateKeyringSession
{
public:
    // How the keyring starts: with the login keyring, unlocked, as the test command's does; or
    // with none, as on a desktop that logs in by itself from its first start, where nothing gave
    // the keyring a password to make it with, and so with no default keyring.
    enum class Keyrings { login, none };
    // Who answers the keyring's prompts: the desktop's prompter, which has no display here and so
    // dismisses each at once (or the stand-in of holdPrompts()); or gcr's stand-in prompter, which
    // answers each as the test tells it with expectPrompt(), and whose prompts are counted.
    enum class Prompter { desktop, told };

    explicit PrivateKeyringSession(Keyrings keyrings = Keyrings::login, Prompter prompter = Prompter::desktop)
        : m_keyrings(keyrings)
        , m_answering(prompter == Prompter::told)
    {}

    ~PrivateKeyringSession()
    {
        if (m_prompterRunning)
            gcr_mock_prompter_stop();
        letPromptsGo();
        if (m_promptWatch) {
            g_dbus_connection_close_sync(m_promptWatch, nullptr, nullptr);
            g_object_unref(m_promptWatch);
        }
        if (m_keyringPid > 0) {
            // A stopped daemon would not end until continued.
            ::kill(pid_t(m_keyringPid), SIGCONT);
            ::kill(pid_t(m_keyringPid), SIGTERM);
        }
        m_bus.kill();
        m_bus.waitForFinished();
    }

    bool start()
    {
        if (!m_home.isValid())
            return false;
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted() || !m_bus.waitForReadyRead(10000))
            return false;
        m_address = m_bus.readLine().trimmed();
        if (m_address.isEmpty())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
        if (m_answering) {
            m_answeringName = QByteArray(gcr_mock_prompter_start());
            m_prompterRunning = true;
        }

        QDir home(m_home.path());
        home.mkpath(QStringLiteral("data"));
        home.mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!runKeyringDaemon())
            return false;
        // The daemon forks away; ask the bus for its pid so that it can be stopped at the end.
        // The name may be claimed a moment after the starter has left.
        const QDeadlineTimer deadline(10000);
        while (m_keyringPid <= 0 && !deadline.hasExpired()) {
            m_keyringPid = ownerPid(m_address, "org.freedesktop.secrets");
            if (m_keyringPid <= 0)
                QThread::msleep(50);
        }
        return m_keyringPid > 0 && (!m_answering || watchPrompts());
    }

    // Ends the keyring daemon and starts another over the same keyrings, unlocked, as after a
    // crash or an upgrade: a new owner of the keyring's name on the bus.
    bool restartKeyring()
    {
        if (m_keyringPid <= 0)
            return false;
        ::kill(pid_t(m_keyringPid), SIGCONT);
        ::kill(pid_t(m_keyringPid), SIGTERM);
        const qint64 ended = std::exchange(m_keyringPid, 0);
        const QDeadlineTimer deadline(10000);
        while (ownerPid(m_address, "org.freedesktop.secrets") == ended && !deadline.hasExpired())
            QThread::msleep(50);
        if (deadline.hasExpired() || !runKeyringDaemon())
            return false;
        while (m_keyringPid <= 0 && !deadline.hasExpired()) {
            m_keyringPid = ownerPid(m_address, "org.freedesktop.secrets");
            if (m_keyringPid <= 0)
                QThread::msleep(50);
        }
        return m_keyringPid > 0 && m_keyringPid != ended;
    }

    // What the stand-in prompter does with the next prompt the keyring raises: none is expected,
    // or it is answered with a password, as a user typing it would, or dismissed, as by a user
    // pressing its Cancel.
    enum class Answer { none, password, dismissed };
    // Tells the stand-in; the prompts shown so far, to count the next from.
    int expectPrompt(Answer answer, const char *typed)
    {
        if (answer == Answer::password)
            gcr_mock_prompter_expect_password_ok(typed, nullptr);
        else if (answer == Answer::dismissed)
            gcr_mock_prompter_expect_password_cancel();
        return promptsShown();
    }
    // Whether the keyring has shown `prompts` prompts since `before`, no more, and the stand-in
    // has been shown each it was told of.
    bool promptsShownSince(int before, int prompts)
    {
        return QTest::qWaitFor([&] { return promptsShown() - before >= prompts; }, 10000) &&
               !QTest::qWaitFor([&] { return promptsShown() - before != prompts; }, 500) &&
               !gcr_mock_prompter_is_expecting();
    }
    // The login keyring's password.
    static constexpr char password[] = "private-test";

    // Unlocks the login keyring again with its password, as a user typing it in a prompt would.
    bool unlock()
    {
        GDBusConnection *connection = privateConnection(m_address);
        if (!connection)
            return false;
        bool unlocked = false;
        GError *error = nullptr;
        // The password travels in a "plain" transfer session of the daemon.
        GVariant *opened = g_dbus_connection_call_sync(
            connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.freedesktop.Secret.Service", "OpenSession",
            g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (opened) {
            GVariant *output = nullptr;
            const gchar *session = nullptr;
            g_variant_get(opened, "(v&o)", &output, &session);
            GVariant *secret = g_variant_new(
                "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, sizeof password - 1, 1),
                "text/plain");
            GVariant *reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", secret), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
            unlocked = reply != nullptr;
            if (reply)
                g_variant_unref(reply);
            g_variant_unref(output);
            g_variant_unref(opened);
        }
        closePrivateConnection(connection, error, "Unlocking");
        return unlocked;
    }

    // Stops the keyring daemon where it stands, as a keyring waiting for its user to answer an
    // unlock prompt does: every call to it waits until resume() (or its D-Bus timeout).
    bool suspend() { return m_keyringPid > 0 && ::kill(pid_t(m_keyringPid), SIGSTOP) == 0; }
    bool resume() { return m_keyringPid > 0 && ::kill(pid_t(m_keyringPid), SIGCONT) == 0; }
    // A call to a stopped keyring comes back only when its D-Bus timeout of 25 seconds runs out:
    // what is done before this deadline, taken as the keyring stops, waited for no keyring call.
    static QDeadlineTimer beforeAnyAnswer() { return QDeadlineTimer(20000); }

    qint64 keyringPid() const { return m_keyringPid; }
    qint64 busPid() const { return m_bus.processId(); }

    // Locks every collection; no prompt can unlock them: only unlock() does. Asked over a
    // connection of its own: the process's shared Secret Service would keep the collections'
    // items, and with them secrets read before, which a read of a locked item would then give.
    bool lockAll()
    {
        GDBusConnection *connection = privateConnection(m_address);
        if (!connection)
            return false;
        GError *error = nullptr;
        GVariant *collections = g_dbus_connection_call_sync(
            connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        bool locked = false;
        if (collections) {
            GVariant *paths = nullptr;
            g_variant_get(collections, "(v)", &paths);
            GVariant *reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                "org.freedesktop.Secret.Service", "Lock", g_variant_new("(@ao)", paths),
                G_VARIANT_TYPE("(aoo)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
            locked = reply != nullptr;
            if (reply)
                g_variant_unref(reply);
            g_variant_unref(paths);
            g_variant_unref(collections);
        }
        closePrivateConnection(connection, error, "Locking");
        return locked;
    }

    // Counts from now on the prompts the keyring is asked to show (the Secret Service's Prompt
    // calls on the bus), whoever asks. With no display to show it on, a prompt is dismissed at
    // once, as by a user pressing its Cancel.
    bool watchPrompts()
    {
        if (m_promptWatch)
            return true;
        m_promptWatch = privateConnection(m_address);
        if (!m_promptWatch)
            return false;
        // Counted on the connection's own thread. Every call seen is dropped there: one answered
        // from a monitoring connection would end it.
        m_prompts = new std::atomic<int>(0);
        g_dbus_connection_add_filter(
            m_promptWatch,
            [](GDBusConnection *, GDBusMessage *message, gboolean incoming,
               gpointer prompts) -> GDBusMessage * {
                if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
                    return message;
                if (g_strcmp0(g_dbus_message_get_member(message), "Prompt") == 0)
                    ++*static_cast<std::atomic<int> *>(prompts);
                g_object_unref(message);
                return nullptr;
            },
            m_prompts, [](gpointer prompts) { delete static_cast<std::atomic<int> *>(prompts); });
        const char *rules[] = {"type='method_call',interface='org.freedesktop.Secret.Prompt',member='Prompt'",
                               nullptr};
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(
            m_promptWatch, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
            "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, &error);
        const bool watching = reply != nullptr;
        if (reply)
            g_variant_unref(reply);
        if (error)
            qWarning("Watching the private keyring's prompts failed: %s", error->message);
        g_clear_error(&error);
        return watching;
    }
    int promptsShown() const { return m_prompts ? m_prompts->load() : 0; }

    // Stands in for the desktop's prompter on the bus as one whose prompts nobody answers: an
    // unlock prompt the keyring raises from now on stays up, as one on a screen nobody looks at,
    // until letPromptsGo(), which the keyring takes as its prompt dismissed.
    bool holdPrompts()
    {
        if (m_prompter)
            return true;
        m_prompter = privateConnection(m_address);
        if (!m_prompter)
            return false;
        GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.gnome.keyring.internal.Prompter'>"
            "<method name='BeginPrompting'><arg type='o' direction='in'/></method>"
            "<method name='PerformPrompt'><arg type='o' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='a{sv}' direction='in'/><arg type='s' direction='in'/></method>"
            "<method name='StopPrompting'><arg type='o' direction='in'/></method>"
            "</interface></node>",
            nullptr);
        // Each call is taken, and the prompt it begins is never made ready: the keyring waits.
        static const GDBusInterfaceVTable takesEveryCall = [] {
            GDBusInterfaceVTable table{};
            table.method_call = [](GDBusConnection *, const gchar *, const gchar *, const gchar *,
                                   const gchar *, GVariant *, GDBusMethodInvocation *invocation,
                                   gpointer) { g_dbus_method_invocation_return_value(invocation, nullptr); };
            return table;
        }();
        // Answered on a thread of its own, whatever the test's thread waits for.
        m_prompterContext = g_main_context_new();
        m_prompterLoop = g_main_loop_new(m_prompterContext, FALSE);
        g_main_context_push_thread_default(m_prompterContext);
        GError *error = nullptr;
        const guint registered =
            g_dbus_connection_register_object(m_prompter, "/org/gnome/keyring/Prompter", node->interfaces[0],
                                              &takesEveryCall, nullptr, nullptr, &error);
        g_main_context_pop_thread_default(m_prompterContext);
        g_dbus_node_info_unref(node);
        m_prompterThread = std::thread([loop = m_prompterLoop] { g_main_loop_run(loop); });
        guint32 owner = 0;
        if (registered) {
            GVariant *reply = g_dbus_connection_call_sync(
                m_prompter, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName",
                g_variant_new("(su)", "org.gnome.keyring.SystemPrompter", 4u /* DO_NOT_QUEUE */),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
            if (reply) {
                g_variant_get(reply, "(u)", &owner);
                g_variant_unref(reply);
            }
        }
        if (error)
            qWarning("Standing in for the private keyring's prompter failed: %s", error->message);
        g_clear_error(&error);
        // 1: the bus made this connection the name's owner.
        return owner == 1;
    }

    // Dismisses the prompts held: the stand-in leaves the bus, as a prompter that ends does.
    void letPromptsGo()
    {
        if (!m_prompter)
            return;
        g_dbus_connection_close_sync(m_prompter, nullptr, nullptr);
        g_object_unref(std::exchange(m_prompter, nullptr));
        // Quit from its own thread, so that a loop not running yet runs first.
        GSource *quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop *>(loop));
                return gboolean(G_SOURCE_REMOVE);
            },
            m_prompterLoop, nullptr);
        g_source_attach(quit, m_prompterContext);
        g_source_unref(quit);
        m_prompterThread.join();
        g_main_loop_unref(std::exchange(m_prompterLoop, nullptr));
        g_main_context_unref(std::exchange(m_prompterContext, nullptr));
    }

    // The path of the keyring the default alias names, "/" where it names none.
    QByteArray defaultKeyringPath()
    {
        GVariant *reply = askTheKeyring("/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                        "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"));
        if (!reply)
            return {};
        const gchar *named = nullptr;
        g_variant_get(reply, "(&o)", &named);
        const QByteArray path(named);
        g_variant_unref(reply);
        return path;
    }

    // How many items the keyring at `path` holds; -1 where it cannot be asked.
    int itemsIn(const QByteArray &path)
    {
        GVariant *reply = askTheKeyring(path.constData(), "org.freedesktop.DBus.Properties", "Get",
                                        g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Items"),
                                        G_VARIANT_TYPE("(v)"));
        if (!reply)
            return -1;
        GVariant *items = nullptr;
        g_variant_get(reply, "(v)", &items);
        const int count = int(g_variant_n_children(items));
        g_variant_unref(items);
        g_variant_unref(reply);
        return count;
    }

    // Items of the service and account, locked ones included, found without unlocking.
    static int itemCount(const char *serviceName, const char *account)
    {
        static const SecretSchema schema = {"lirn.test.any",
                                            SECRET_SCHEMA_DONT_MATCH_NAME,
                                            {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                            0,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr};
        GError *error = nullptr;
        SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (!service) {
            g_clear_error(&error);
            return -1;
        }
        GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, gpointer("service"), gpointer(serviceName));
        g_hash_table_insert(attributes, gpointer("account"), gpointer(account));
        GList *items =
            secret_service_search_sync(service, &schema, attributes, SECRET_SEARCH_ALL, nullptr, &error);
        const int count = error ? -1 : int(g_list_length(items));
        g_clear_error(&error);
        g_list_free_full(items, g_object_unref);
        g_hash_table_unref(attributes);
        g_object_unref(service);
        return count;
    }

private:
    // Starts the daemon with its keyrings as m_keyrings says.
    bool runKeyringDaemon()
    {
        const QDir home(m_home.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("GNOME_KEYRING_CONTROL"),
                           home.filePath(QStringLiteral("runtime/keyring")));
        if (m_answering)
            environment.insert(QStringLiteral("GNOME_KEYRING_TEST_PROMPTER"),
                               QString::fromLatin1(m_answeringName));
        QProcess keyring;
        keyring.setProcessEnvironment(environment);
        // In a session of its own: the daemon does not leave the process group it is started
        // in, and were that the group of the test run, a stopped daemon would be continued and
        // hung up on by the system the moment the group's last link to its starter ended (the
        // shell that started the run going away).
        keyring.setChildProcessModifier([] { ::setsid(); });
        if (m_keyrings == Keyrings::login)
            keyring.start(QStringLiteral("gnome-keyring-daemon"),
                          {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        else
            keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--components=secrets")});
        if (!keyring.waitForStarted())
            return false;
        if (m_keyrings == Keyrings::login)
            keyring.write(password);
        keyring.closeWriteChannel();
        return keyring.waitForFinished(20000) && keyring.exitStatus() == QProcess::NormalExit &&
               keyring.exitCode() == 0;
    }

    // One call to the keyring over a connection of its own; the reply, or none where it failed.
    GVariant *askTheKeyring(const char *path, const char *interface, const char *method, GVariant *parameters,
                            const GVariantType *replyType)
    {
        GDBusConnection *connection = privateConnection(m_address);
        if (!connection)
            return nullptr;
        GError *error = nullptr;
        GVariant *reply =
            g_dbus_connection_call_sync(connection, "org.freedesktop.secrets", path, interface, method,
                                        parameters, replyType, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        closePrivateConnection(connection, error, "Asking");
        return reply;
    }

    // A connection of our own, so that closing it never ends this process.
    static GDBusConnection *privateConnection(const QByteArray &address)
    {
        GError *error = nullptr;
        GDBusConnection *connection = g_dbus_connection_new_for_address_sync(
            address.constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_clear_error(&error);
        return connection;
    }

    // Says why the call over it failed, if it did, and closes the connection.
    static void closePrivateConnection(GDBusConnection *connection, GError *error, const char *doing)
    {
        if (error)
            qWarning("%s the private keyring failed: %s", doing, error->message);
        g_clear_error(&error);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }

    static qint64 ownerPid(const QByteArray &address, const char *name)
    {
        GDBusConnection *connection = privateConnection(address);
        if (!connection)
            return 0;
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        guint32 pid = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &pid);
            g_variant_unref(reply);
        }
        g_clear_error(&error);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        return pid;
    }

    Keyrings m_keyrings;
    bool m_answering;
    // The bus name of gcr's stand-in prompter, and whether it runs: a start that failed before it
    // had started it leaves none to stop.
    QByteArray m_answeringName;
    bool m_prompterRunning{false};
    QTemporaryDir m_home;
    QProcess m_bus;
    QByteArray m_address;
    qint64 m_keyringPid{0};
    GDBusConnection *m_promptWatch{nullptr};
    GDBusConnection *m_prompter{nullptr};
    GMainContext *m_prompterContext{nullptr};
    GMainLoop *m_prompterLoop{nullptr};
    std::thread m_prompterThread;
    // Owned by the watching connection's filter, which its thread may still run as it closes.
    std::atomic<int> *m_prompts{nullptr};
};
