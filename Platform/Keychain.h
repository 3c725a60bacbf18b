#pragma once

#include "Platform/LirnError.h"

#include <QString>

#include <functional>
#include <optional>

// The Secret Service could not be reached or refused the operation (no service on the session
// bus, a locked keyring, a D-Bus failure). Never carries the secret itself.
class KeychainError : public LirnError
{
public:
    enum class Code {
        // It refused, or could not be reached.
        ServiceFailure = 1,
        // It took the call and gave no answer in time, as when an unlock prompt waits for its user.
        NoAnswer = 2,
        // The item lies in a keyring that stayed locked.
        Locked = 3,
    };

    explicit KeychainError(QString description, Code code = Code::ServiceFailure);

    // Whether the keyring only waits for its user (it did not answer, or stays locked): the same
    // call may succeed once the user answers its prompt or unlocks it, with nothing else changed.
    static bool waitsForItsUser(int code);
};

// Generic-password items of the freedesktop Secret Service, found by the attributes "service"
// and "account". A missing item is not a failure: read() gives no value and remove() reports
// that nothing was there; every real failure throws KeychainError.
//
// When LIRN_KEYCHAIN_SCOPE is set, every item also carries the attribute "scope" with that
// value, so that test runs sharing one keyring never see each other's items.
class Keychain
{
public:
    explicit Keychain(QString service);

    const QString &service() const { return m_service; }

    std::optional<QString> read(const QString &account) const;
    // Creates the item or replaces its text. A new item goes to the default keyring, which the
    // keyring is asked to unlock where it is locked, or to make where there is none, each through
    // its own prompt while prompts are raised.
    void store(const QString &account, const QString &text) const;
    // True when an item was deleted, false when there was none.
    bool remove(const QString &account) const;

    // Tells `told`, each time it changes, whether a prompt the keyring raised for a call of this
    // process (to unlock a keyring, or to make one) is up: such a call waits for the keyring's
    // user to answer it, for as long as that takes, where a keyring that does not answer lets the
    // call time out. Told on the thread of the call that raised it; one for the process.
    static void tellPromptUp(std::function<void(bool up)> told);
    // How many prompts the keyring has raised for calls of this process so far.
    static quint64 promptsShown();
    // Whether the calls of this process may let the keyring raise a prompt, as they do from the
    // start. A quit that nobody is there to answer turns it off for the rest of the process: an
    // unlocked keyring takes each call as before, a locked item or keyring fails it as locked at
    // once, and no keyring is made where there is none. A prompt already up stays for its user.
    static void raisePrompts(bool raised);

private:
    QString m_service;
};
