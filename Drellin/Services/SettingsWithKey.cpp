/*
 * Joins the stored settings with the API key, which comes from a static holding the key typed in
 * this start or else from the keyring. Storing a key sets the static before the keyring write is
 * queued, so reads that follow on the window's thread get the new key at once. Both branches of
 * the asynchronous read end in the same delivery, which lays the typed key over the answer and
 * announces it.
 */
#include "Drellin/Services/SettingsWithKey.h"

#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Utilities/BackgroundWork.h"

#include <QPointer>
#include <QTimer>

namespace {

// Only touched on the window's thread.
std::optional<QString> &keyTypedThisStart()
{
    static std::optional<QString> key;
    return key;
}

QString keyringItem()
{
    return QStringLiteral("apiKey");
}

// The settings with the key the user typed, which is what counts whatever the keyring says.
SettingsWithKey withTypedKey(SettingsWithKey read)
{
    if (const std::optional<QString> &typed = keyTypedThisStart()) {
        read.settings.apiKey = *typed;
        read.settings.apiKeyReadError.reset();
        read.settings.apiKeyUnread = false;
        read.keyringError = nullptr;
    }
    return read;
}

} // namespace

SettingsWithKey SettingsWithKey::read()
{
    // Gives the keyring's own answer without the typed key: this also runs on the keyring's
    // thread, where keyTypedThisStart must not be touched.
    SettingsWithKey read;
    read.settings = Settings::shared(&read.keyringError);
    return read;
}

void SettingsWithKey::read(QObject *context, std::function<void(const SettingsWithKey &)> then)
{
    KeyringWrites *writes = &KeyringWrites::shared();
    const QPointer<QObject> alive(context);
    auto deliver = [writes, alive, then = std::move(then)](const SettingsWithKey &answer) {
        // A key typed while the keyring was asked is newer than its answer.
        const SettingsWithKey read = withTypedKey(answer);
        Q_EMIT writes->apiKeyAnswered(read);
        if (alive)
            then(read);
    };
    if (keyTypedThisStart()) {
        SettingsWithKey typed;
        typed.settings = Settings::stored();
        QTimer::singleShot(0, writes, [deliver = std::move(deliver), typed] { deliver(typed); });
        return;
    }
    runInBackground(
        keyringThread(), writes, [] { return read(); }, std::move(deliver));
}

void SettingsWithKey::storeKey(const QString &key)
{
    // Clearing the key still sets the optional, to an empty string, so later reads give no key
    // instead of asking the keyring.
    keyTypedThisStart() = key.trimmed();
    KeyringWrites::shared().write(
        keyringItem(),
        key.trimmed().isEmpty() ? QStringLiteral("Your removal of the OpenAI key")
                                : QStringLiteral("The OpenAI key you typed"),
        [key] { return Settings::storeApiKey(key); });
}

std::optional<QString> SettingsWithKey::typedKey()
{
    return keyTypedThisStart();
}

std::optional<QString> SettingsWithKey::keyRefusal()
{
    return KeyringWrites::shared().refusal(keyringItem());
}
