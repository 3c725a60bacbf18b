#pragma once

#include "Platform/JSONCoding.h"
#include "Platform/Keychain.h"

#include <QString>

#include <functional>
#include <optional>

class Keychain;
class QObject;

// The user's App Store Connect API credentials and the app picked for pushing store texts. The
// private key lives in the keychain (service "com.quelvorn.app", account "ascPrivateKey"); the
// rest is the JSON record "ascCredentials" of the user defaults. shared() holds no copy. The
// keychain may wait as long as its user takes to unlock it: it is asked off the window's thread.
// A key the user imported is the one this start signs with, whatever the keychain answers.
struct AppStoreConnectCredentials
{
    QString issuerID;
    QString keyID;
    QString privateKeyPEM;
    QString selectedAppID;
    QString selectedAppName;

    // Set by shared() when the keychain could not be read; privateKeyPEM is then empty although
    // a key may be stored. While it is set, writing the record with an empty key leaves the
    // stored key alone: clear it to delete the stored key. Not stored and not part of equality.
    std::optional<QString> privateKeyReadError;

    bool operator==(const AppStoreConnectCredentials &other) const;

    // All five fields empty.
    static const AppStoreConnectCredentials &defaultCredentials();

    // Issuer id, key id and private key are all given; the selected app plays no part.
    bool isConfigured() const;
    // Issuer id, key id and the selected app are given: all of a push but the private key, which
    // only the keychain knows about.
    bool namesKeyAndApp() const;

    // The record as stored, the key asked of the keychain. Waits for it: not on the window's thread.
    static AppStoreConnectCredentials shared();
    // Hands the record to `then` on the thread of `context` (the window's); nothing once the
    // context is gone. With the key the user imported in this start, at once, whatever the keychain
    // did with it; else the keychain is asked on its thread.
    static void read(QObject *context, std::function<void(const AppStoreConnectCredentials &)> then);
    // The private key the user imported: read() gives it from now on, until the next import.
    // On the window's thread.
    static void useImportedKey(const QString &pem);
    // The record without asking the keychain: everything but the private key, which is empty.
    static AppStoreConnectCredentials stored();
    // Stores the whole record. Hands back why the keychain refused the private key, or none when
    // the key is stored (or had nothing to store); the rest of the record is written either way.
    static std::optional<QString> setShared(const AppStoreConnectCredentials &value);
    // Stores the private key in the keychain; hands back why the keychain refused, or none.
    // Waits for the keychain: not on the window's thread.
    static std::optional<KeychainError> storePrivateKey(const QString &pem);
    // Stores the record without asking the keychain: the stored private key stays as it is.
    static void setStored(const AppStoreConnectCredentials &value);
    // Reads the whole record, lets change change it, and writes the whole record back.
    template <typename Change> static void updateShared(Change &&change)
    {
        AppStoreConnectCredentials value = shared();
        change(value);
        setShared(value);
    }

    void encode(JSONCoding::Writer &writer) const;
    static AppStoreConnectCredentials decode(const JSONCoding::Reader &reader);

    static QString storageKey();

private:
    static const Keychain &keychain();
};
