#pragma once

#include "Drellin/Models/Settings.h"

#include <QObject>

#include <exception>
#include <functional>
#include <optional>

// The user's settings with the API key, for work that sends the key. The keyring answers in
// milliseconds, or only once its user unlocks it, or never: it is asked on the keyring's own
// thread, apart from the working files' writes, so that neither the window, a save nor the quit
// waits for it.
struct SettingsWithKey
{
    Settings settings;
    // Why the keyring gave no key (a KeychainError: no answer, locked, refused); settings.apiKey
    // is then empty although a key may be stored.
    std::exception_ptr keyringError;

    // Asks the keyring where the call is made, and waits for it: not on the window's thread.
    static SettingsWithKey read();
    // Asks the keyring on its thread and hands what it gave to `then` on the thread of
    // `context`; nothing once the context is gone.
    static void read(QObject *context, std::function<void(const SettingsWithKey &)> then);
    // Stores `key` in the keyring on its thread (deletes the stored one when it is empty), after
    // every keyring call asked for before, and hands why the keyring refused, or none, to `then`
    // on the thread of `context`.
    static void storeKey(QObject *context, const QString &key,
                         std::function<void(const std::optional<QString> &)> then);
};
