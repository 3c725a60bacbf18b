#include "Drellin/Services/KeyringWrites.h"

#include "Drellin/Utilities/BackgroundWork.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// What a write's turn on the keyring's thread gave: none when a newer write of its item had been
// asked for by then, and it left the keyring alone.
using Turn = std::optional<std::optional<KeychainError>>;

bool isRefusalOf(const KeychainError &refusal, KeyringWrites::Refusals which)
{
    switch (which) {
    case KeyringWrites::Refusals::All:
        return true;
    case KeyringWrites::Refusals::WaitingForTheUser:
        return KeychainError::waitsForItsUser(refusal.code());
    case KeyringWrites::Refusals::Unanswered:
        return refusal.code() == int(KeychainError::Code::NoAnswer);
    }
    return false;
}

} // namespace

// The writes one retry offers again. Read and written on the keyring's thread alone, which makes
// its calls one at a time.
struct KeyringWrites::Retry
{
    // How the keyring refused a write of the retry after its user answered the prompt it raised.
    std::optional<KeychainError> refusalAfterPrompt;
};

KeyringWrites &KeyringWrites::shared()
{
    // Never destroyed, as the keyring's thread: a write the keyring never answers keeps it.
    static KeyringWrites *const writes = [] {
        auto *made = new KeyringWrites;
        // The keyring's calls are made one at a time on its thread, so while a prompt of
        // one is up, each write not taken waits for its user to answer it.
        Keychain::tellPromptUp([made](bool up) {
            QMetaObject::invokeMethod(
                made,
                [made, up] {
                    made->m_promptUp = up;
                    Q_EMIT made->changed();
                },
                Qt::QueuedConnection);
        });
        return made;
    }();
    return *writes;
}

void KeyringWrites::write(const QString &item, const QString &what, Write write)
{
    Item &entry = m_items[item];
    entry.what = what;
    // The newer value is what the user wants kept; what was refused before no longer is.
    entry.refusal.reset();
    entry.last = std::move(write);
    start(item);
    Q_EMIT changed();
}

void KeyringWrites::start(const QString &item, const std::shared_ptr<Retry> &retry)
{
    Item &entry = m_items.at(item);
    const quint64 generation = ++*entry.latest;
    runInBackground(
        keyringThread(), this,
        [latest = entry.latest, generation, write = entry.last, retry]() -> Turn {
            if (latest->load() != generation)
                return std::nullopt;
            // Its user has answered the prompt once already: a second at once would ask again.
            if (retry && retry->refusalAfterPrompt)
                return retry->refusalAfterPrompt;
            const quint64 promptsBefore = Keychain::promptsShown();
            std::optional<KeychainError> refusal = write();
            if (retry && refusal && Keychain::promptsShown() != promptsBefore)
                retry->refusalAfterPrompt = refusal;
            return refusal;
        },
        [this, item, latest = entry.latest, generation](const Turn &turn) {
            if (!turn)
                return;
            const std::optional<KeychainError> &refusal = *turn;
            const auto found = m_items.find(item);
            if (found == m_items.end() || found->second.latest != latest || latest->load() != generation)
                return;
            if (refusal) {
                found->second.refusal = refusal;
                found->second.lastRefusal = refusal;
            } else {
                m_items.erase(found);
            }
            Q_EMIT changed();
            if (refusal)
                Q_EMIT refused();
        });
}

bool KeyringWrites::hasUnsaved() const
{
    return !m_items.empty();
}

std::optional<QString> KeyringWrites::refusal(const QString &item) const
{
    const auto found = m_items.find(item);
    if (found == m_items.end() || !found->second.lastRefusal)
        return std::nullopt;
    return found->second.lastRefusal->description();
}

QStringList KeyringWrites::unsaved() const
{
    QStringList lines;
    for (const auto &[item, entry] : m_items) {
        // A write under way and one the keyring let time out both wait for the keyring, and are
        // said alike: what is said stays as the write is offered to it again.
        if (entry.refusal && entry.refusal->code() == int(KeychainError::Code::Locked))
            lines.append(entry.what % u" is not saved yet: the keyring is locked."_s);
        else if (entry.refusal && entry.refusal->code() != int(KeychainError::Code::NoAnswer))
            lines.append(entry.what % u" is not saved: the keyring refused it ("_s %
                         entry.refusal->description() % u")."_s);
        else if (m_promptUp)
            lines.append(entry.what %
                         u" is not saved yet: the keyring waits for you to answer its prompt."_s);
        else
            lines.append(entry.what % u" is not saved yet: the keyring does not answer."_s);
    }
    return lines;
}

bool KeyringWrites::refusedOnly(Refusals which) const
{
    return std::all_of(m_items.cbegin(), m_items.cend(), [which](const auto &pair) {
        const std::optional<KeychainError> &refusal = pair.second.refusal;
        return !refusal || isRefusalOf(*refusal, which);
    });
}

void KeyringWrites::retryRefused(Refusals which)
{
    bool retried = false;
    const auto retry = std::make_shared<Retry>();
    for (auto &[item, entry] : m_items) {
        if (!entry.refusal || !isRefusalOf(*entry.refusal, which))
            continue;
        entry.refusal.reset();
        start(item, retry);
        retried = true;
    }
    if (retried)
        Q_EMIT changed();
}
