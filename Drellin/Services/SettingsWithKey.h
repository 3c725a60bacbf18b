#pragma once

#include "Drellin/Models/Settings.h"

#include <QObject>

#include <exception>
#include <functional>
#include <optional>

// The user's settings with the API key, for work that sends the key. The keyring answers in
// milliseconds, or only once its user unlocks it, or never: it is asked on the keyring's own
// thread, apart from the working files' writes, so that neither the window nor a save waits for
// it; the quit waits for a key typed only a short while, then asks.
struct SettingsWithKey
{
    Settings settings;
    // Why the keyring gave no key (a KeychainError: no answer, locked, refused); settings.apiKey
    // is then empty although a key may be stored.
    std::exception_ptr keyringError;

    // Asks the keyring where the call is made, and waits for it: not on the window's thread.
    static SettingsWithKey read();
    // Hands the settings with the key to `then` on the thread of `context` (the window's);
    // nothing once the context is gone. The key the user typed in this start is the one given,
    // whether the keyring has taken it or not; else the keyring is asked on its thread. Every
    // answer is also announced with KeyringWrites::apiKeyAnswered.
    static void read(QObject *context, std::function<void(const SettingsWithKey &)> then);
    // Stores `key` in the keyring on its thread (deletes the stored one when it is empty), a write
    // of it still waiting there replaced. From now on the runs of this start use `key`, whatever
    // the keyring does with it.
    static void storeKey(const QString &key);
    // The key the user typed in this start, trimmed (empty when they cleared it); none before.
    static std::optional<QString> typedKey();
    // Why the keyring refused the key typed, as long as it has not taken it since
    // (KeyringWrites::refusal); none when it took it or was never given one.
    static std::optional<QString> keyRefusal();
};
