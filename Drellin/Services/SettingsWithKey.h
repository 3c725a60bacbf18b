#pragma once

#include "Drellin/Models/Settings.h"

#include <QObject>

#include <exception>
#include <functional>

// The user's settings with the API key, for work that sends the key. The keyring answers in
// milliseconds, or only once its user unlocks it, or never: it is asked on the work pool, apart
// from the working files' writes, so that neither the window nor a save waits for it.
struct SettingsWithKey
{
    Settings settings;
    // Why the keyring gave no key (a KeychainError: no answer, locked, refused); settings.apiKey
    // is then empty although a key may be stored.
    std::exception_ptr keyringError;

    // Asks the keyring where the call is made, and waits for it: not on the window's thread.
    static SettingsWithKey read();
    // Asks the keyring on the work pool and hands what it gave to `then` on the thread of
    // `context`; nothing once the context is gone.
    static void read(QObject *context, std::function<void(const SettingsWithKey &)> then);
};
