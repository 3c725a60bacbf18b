/*
 * Splits one credentials value over two stores and joins it again: setStored() writes the record
 * to the user defaults with the key blanked, storePrivateKey() puts the key in the keychain, and
 * shared() joins the two. read() runs shared() on the keyring's thread and lays the key imported
 * in this start over the answer. setShared() writes to both stores, and a refusal by the keychain
 * does not keep the record from being written.
 */
#include "AppStoreConnectCredentials.h"

#include "Drellin/Utilities/BackgroundWork.h"

#include "Platform/BundleIdentifiers.h"
#include "Platform/Keychain.h"
#include "Platform/UserDefaults.h"

#include <QTimer>

#include <cstdio>

namespace {

QString privateKeyAccount()
{
    // Stored keys are found by this name: after a change, a key stored under the old one would be
    // neither read nor deleted.
    return QStringLiteral("ascPrivateKey");
}

// Only touched on the window's thread.
std::optional<QString> &keyImportedThisStart()
{
    // None means that nothing was imported since the process began. An empty text would still
    // count as an import, as the optional is tested and not the text.
    static std::optional<QString> key;
    return key;
}

// The record with the key the user imported, which is what counts whatever the keychain says.
AppStoreConnectCredentials withImportedKey(AppStoreConnectCredentials credentials)
{
    if (const std::optional<QString> &imported = keyImportedThisStart()) {
        credentials.privateKeyPEM = *imported;
        // With an imported key the keychain's failure no longer matters. If the imported text is
        // empty, clearing this also means that setShared() with the result deletes the stored key
        // instead of sparing it.
        credentials.privateKeyReadError.reset();
    }
    return credentials;
}

} // namespace

bool AppStoreConnectCredentials::operator==(const AppStoreConnectCredentials &other) const
{
    return issuerID == other.issuerID && keyID == other.keyID && privateKeyPEM == other.privateKeyPEM &&
           selectedAppID == other.selectedAppID && selectedAppName == other.selectedAppName;
}

const AppStoreConnectCredentials &AppStoreConnectCredentials::defaultCredentials()
{
    static const AppStoreConnectCredentials value;
    return value;
}

bool AppStoreConnectCredentials::isConfigured() const
{
    // Also false when shared() could not read the keychain, as the key is then empty;
    // namesKeyAndApp() does not depend on that.
    return !issuerID.isEmpty() && !keyID.isEmpty() && !privateKeyPEM.isEmpty();
}

bool AppStoreConnectCredentials::namesKeyAndApp() const
{
    return !issuerID.isEmpty() && !keyID.isEmpty() && !selectedAppID.isEmpty();
}

QString AppStoreConnectCredentials::storageKey()
{
    return QStringLiteral("ascCredentials");
}

const Keychain &AppStoreConnectCredentials::keychain()
{
    static const Keychain value(BundleIdentifiers::application());
    return value;
}

AppStoreConnectCredentials AppStoreConnectCredentials::shared()
{
    AppStoreConnectCredentials credentials = stored();
    try {
        // A read that finds none and a read that fails both leave the key empty; only the second
        // sets privateKeyReadError, and setShared() relies on that difference.
        credentials.privateKeyPEM = keychain().read(privateKeyAccount()).value_or(QString());
    } catch (const KeychainError &error) {
        credentials.privateKeyReadError = error.description();
    }
    return credentials;
}

void AppStoreConnectCredentials::read(QObject *context,
                                      std::function<void(const AppStoreConnectCredentials &)> then)
{
    if (keyImportedThisStart()) {
        // The zero timer makes `then` run from the event loop after read() has returned, and not
        // at all if the context is destroyed first. stored() is called when the timer fires, so a
        // record written in between is seen.
        QTimer::singleShot(0, context, [then = std::move(then)] { then(withImportedKey(stored())); });
        return;
    }
    // A key imported while the keychain was asked is newer than its answer.
    runInBackground(
        keyringThread(), context, [] { return shared(); },
        [then = std::move(then)](const AppStoreConnectCredentials &read) { then(withImportedKey(read)); });
}

void AppStoreConnectCredentials::useImportedKey(const QString &pem)
{
    // Held in memory alone: the key outlasts this process only if storePrivateKey() or setShared()
    // also stores it.
    keyImportedThisStart() = pem;
}

AppStoreConnectCredentials AppStoreConnectCredentials::stored()
{
    AppStoreConnectCredentials credentials;
    if (const std::optional<QByteArray> data = UserDefaults::standard().data(storageKey())) {
        try {
            // Decoding ends before the first field is copied, so a bad record leaves all fields
            // empty, not some. The key is not copied, even if the record holds one.
            const AppStoreConnectCredentials stored = JSONCoding::decode<AppStoreConnectCredentials>(*data);
            credentials.issuerID = stored.issuerID;
            credentials.keyID = stored.keyID;
            credentials.selectedAppID = stored.selectedAppID;
            credentials.selectedAppName = stored.selectedAppName;
        } catch (const JSONDecodingError &) {
            // An unreadable record reads as no credentials.
        }
    }
    return credentials;
}

std::optional<QString> AppStoreConnectCredentials::setShared(const AppStoreConnectCredentials &value)
{
    std::optional<QString> keyError;
    // An empty key deletes the stored one only when no read error is set. For example, if shared()
    // fails to read the key and updateShared() then changes just issuerID, neither branch runs and
    // the stored key survives.
    if (!value.privateKeyPEM.isEmpty()) {
        if (const std::optional<KeychainError> refused = storePrivateKey(value.privateKeyPEM))
            keyError = refused->description();
    } else if (!value.privateKeyReadError) {
        try {
            keychain().remove(privateKeyAccount());
        } catch (const KeychainError &) {
            // A key that cannot be deleted now is deleted by the next write with an empty key.
        }
    }
    setStored(value);
    return keyError;
}

std::optional<KeychainError> AppStoreConnectCredentials::storePrivateKey(const QString &pem)
{
    try {
        keychain().store(privateKeyAccount(), pem);
    } catch (const KeychainError &error) {
        std::fputs(qPrintable(QStringLiteral("Error saving ASC private key to keychain: ") +
                              error.description() + u'\n'),
                   stdout);
        // Flushed at once, as standard output may be buffered when it is not a terminal.
        std::fflush(stdout);
        return error;
    }
    return std::nullopt;
}

void AppStoreConnectCredentials::setStored(const AppStoreConnectCredentials &value)
{
    AppStoreConnectCredentials record = value;
    // encode() writes the key like the other fields, so without this it would land in the user
    // defaults as readable text.
    record.privateKeyPEM.clear();
    UserDefaults::standard().setData(storageKey(), JSONCoding::encode(record));
}

void AppStoreConnectCredentials::encode(JSONCoding::Writer &writer) const
{
    writer.set(QStringLiteral("issuerID"), issuerID);
    writer.set(QStringLiteral("keyID"), keyID);
    // Written although setStored() has blanked it, because decode() asks for it with required():
    // the names in both methods must stay in step.
    writer.set(QStringLiteral("privateKeyPEM"), privateKeyPEM);
    writer.set(QStringLiteral("selectedAppID"), selectedAppID);
    writer.set(QStringLiteral("selectedAppName"), selectedAppName);
}

AppStoreConnectCredentials AppStoreConnectCredentials::decode(const JSONCoding::Reader &reader)
{
    AppStoreConnectCredentials credentials;
    credentials.issuerID = reader.required<QString>(QStringLiteral("issuerID"));
    credentials.keyID = reader.required<QString>(QStringLiteral("keyID"));
    credentials.privateKeyPEM = reader.required<QString>(QStringLiteral("privateKeyPEM"));
    credentials.selectedAppID = reader.required<QString>(QStringLiteral("selectedAppID"));
    credentials.selectedAppName = reader.required<QString>(QStringLiteral("selectedAppName"));
    return credentials;
}
