#pragma once

#include "Platform/JSONCoding.h"
#include "Platform/Keychain.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

class Keychain;

// The user's application settings. The API key lives in the keychain (service
// "com.quelvorn.app", account "apiKey"); everything else is the JSON record "appSettings" of
// the user defaults. Nothing is held in memory: every read assembles the record from storage and
// every write stores the whole record again. The keychain may wait as long as its user takes to
// unlock it: what needs no key reads stored(), and what needs the key reads it where that wait
// holds up nothing.
struct Settings
{
    enum class CodingKeys {
        apiKey,
        model,
        temperature,
        maxTokens,
        defaultExportFolder,
        defaultExportFolderBookmark,
        batchSize,
        concurrencyLimit,
        scoreThreshold,
        maxAttempts,
        windowSize,
        translationMemoryEnabled,
        backtranslationEnabled,
    };
    static QString codingKeyName(CodingKeys key);
    static std::optional<CodingKeys> codingKey(const QString &name);

    QString apiKey;
    QString model;
    double temperature{0.4};
    qint64 maxTokens{2000};
    QString defaultExportFolder;
    std::optional<QByteArray> defaultExportFolderBookmark;
    int batchSize{10};
    int concurrencyLimit{10};
    int scoreThreshold{8};
    int maxAttempts{3};
    int windowSize{500};
    bool translationMemoryEnabled{true};
    bool backtranslationEnabled{true};

    // Set by shared() when the keychain could not be read (locked keyring, no Secret Service);
    // apiKey is then empty although a key may be stored. While it is set, writing the record
    // with an empty apiKey leaves the stored key alone: clear it to delete the stored key.
    // Not stored and not part of equality.
    std::optional<QString> apiKeyReadError;
    // Set by stored(): the keychain was not asked, and apiKey is empty whatever is stored. Writing
    // the record with an empty apiKey leaves the stored key alone. Not stored and not part of
    // equality.
    bool apiKeyUnread{false};

    // The default record.
    Settings();
    Settings(QString apiKey, QString model, double temperature, qint64 maxTokens,
             QString defaultExportFolder = {},
             std::optional<QByteArray> defaultExportFolderBookmark = std::nullopt, int batchSize = 10,
             int concurrencyLimit = 10, int scoreThreshold = 8, int maxAttempts = 3, int windowSize = 500,
             bool translationMemoryEnabled = true, bool backtranslationEnabled = true);

    bool operator==(const Settings &other) const;

    // The values a user starts with; the model is "gpt-5.4-mini".
    static const Settings &defaultSettings();

    // The whole record, the API key read from the keychain; why the keychain gave no key goes
    // to `keyringError` when given.
    static Settings shared(std::exception_ptr *keyringError = nullptr);
    // The record without asking the keychain: the flags, folders and values, which are not
    // secret. apiKeyUnread is set.
    static Settings stored();
    // The stored API key, trimmed; empty when there is none. Throws KeychainError when the
    // keychain cannot be read (no answer, locked, refused).
    static QString readApiKey();
    // Stores the whole record. Hands back why the keychain refused the API key, or none when
    // the key is stored (or had nothing to store); the rest of the record is written either way.
    static std::optional<QString> setShared(const Settings &value);
    // Stores `key` in the keychain, or deletes the stored key when `key` is empty; hands back why
    // the keychain refused, or none. Waits for the keychain: not on the window's thread.
    static std::optional<KeychainError> storeApiKey(const QString &key);
    // Stores the record without asking the keychain: the stored key stays as it is.
    static void setStored(const Settings &value);
    // Reads the whole record, lets change change it, and writes the whole record back.
    template <typename Change> static void updateShared(Change &&change)
    {
        Settings value = shared();
        change(value);
        setShared(value);
    }
    // The same without asking the keychain: the stored key stays as it is.
    template <typename Change> static void updateStored(Change &&change)
    {
        Settings value = stored();
        change(value);
        setStored(value);
    }

    void encode(JSONCoding::Writer &writer) const;
    static Settings decode(const JSONCoding::Reader &reader);

    // The default export folder as a file URL, ready for use, or none. Refreshes a stale
    // bookmark in the stored settings, on the application's thread once its events are handled.
    std::optional<QUrl> resolveDefaultExportFolder() const;

    // The user-defaults key of the record, and the one an unreadable record is kept under.
    static QString storageKey();
    static QString corruptStorageKey();

private:
    static const Keychain &keychain();
};
