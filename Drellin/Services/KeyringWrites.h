#pragma once

#include "Platform/Keychain.h"

#include "Drellin/Services/SettingsWithKey.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The keyring writes the user asked for: the OpenAI key typed, the App Store private key
// imported, a Google sign-in and a sign-out's deletion. Each is made on the keyring's thread in
// the order asked, after the reads asked before; a newer value of an item replaces one still
// waiting there, so a keyring that does not answer holds at most one pending write per item. Until the keyring
// has taken a write it is known here, with why it was refused if it was: the quit waits for it or
// asks, and the window says so. One for the application, on the window's thread.
class KeyringWrites : public QObject
{
    Q_OBJECT

public:
    // Stores or deletes the item, waiting for the keyring; hands back the keyring's error, or none.
    using Write = std::function<std::optional<KeychainError>()>;

    static KeyringWrites &shared();

    // Asks the keyring to make `write` of `item`; `what` names it for the user ("The OpenAI key
    // you typed").
    void write(const QString &item, const QString &what, Write write);

    // Which refused writes are meant.
    enum class Refusals {
        All,
        // Those the keyring let time out or refused while locked, which its user mends by
        // answering its prompt or unlocking it, with nothing else changed.
        WaitingForTheUser,
        // Those the keyring let time out, which it may take once it answers again. A refusal while
        // locked is its user's own answer to the unlock prompt, and is not offered again by itself.
        Unanswered,
    };

    // Whether a write is not taken yet, or was refused and not taken since.
    bool hasUnsaved() const;
    // Why the keyring last refused a write of `item` (or did not answer it), as long as it has
    // taken none since, while a newer write or a retry is under way too; none when it refused
    // none. What every page that shows the item says of it, and follows with changed().
    std::optional<QString> refusal(const QString &item) const;
    // Each such write as the user knows it, with why it is not saved.
    QStringList unsaved() const;
    // Whether each write not taken is under way, or was refused as `which` says.
    bool refusedOnly(Refusals which) const;
    // Offers the refused writes of `which` to the keyring again; a write under way is left to its
    // answer, so that no item has more than one call out. The retry raises at most one prompt of
    // the keyring's: once its user has answered one raised for a write of it, and the keyring
    // still refused that write, the others are refused as it was, without asking the keyring again.
    void retryRefused(Refusals which = Refusals::All);

Q_SIGNALS:
    // A write was asked for, taken or refused, or a prompt of the keyring's went up or
    // was answered.
    void changed();
    // The keyring refused a write, and no newer write of the item waits.
    void refused();
    // What a read of the OpenAI key gave, whoever asked: what the window says of the key follows
    // the keyring's latest answer.
    void apiKeyAnswered(const SettingsWithKey &read);

private:
    struct Item
    {
        QString what;
        // Counts the writes asked for; a write that finds a newer one asked when its turn comes
        // leaves the keyring alone. Read on the keyring's thread.
        std::shared_ptr<std::atomic<quint64>> latest = std::make_shared<std::atomic<quint64>>(0);
        // Why the keyring refused the latest write (or did not answer it), which stays offered
        // here until one is taken; none while a retry of it is under way.
        std::optional<KeychainError> refusal;
        // The last refusal, kept while a newer write or a retry is under way: what is said of the
        // item until the keyring takes a write of it.
        std::optional<KeychainError> lastRefusal;
        Write last;
    };
    struct Retry;

    void start(const QString &item, const std::shared_ptr<Retry> &retry = nullptr);

    std::map<QString, Item> m_items;
    // Whether a prompt the keyring raised for a call of the process is up.
    bool m_promptUp = false;
};
