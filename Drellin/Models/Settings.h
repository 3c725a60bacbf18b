#pragma once

#include "Platform/JSONCoding.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

class Keychain;

// The user's application settings. The API key lives in the keychain (service
// "com.quelvorn.app", account "apiKey"); everything else is the JSON record "appSettings" of
// the user defaults. shared() holds no copy: every read assembles the record from storage and
// every write stores the whole record again.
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

    static Settings shared();
    // Stores the whole record. Hands back why the keychain refused the API key, or none when
    // the key is stored (or had nothing to store); the rest of the record is written either way.
    static std::optional<QString> setShared(const Settings &value);
    // Reads the whole record, lets change change it, and writes the whole record back.
    template <typename Change> static void updateShared(Change &&change)
    {
        Settings value = shared();
        change(value);
        setShared(value);
    }

    void encode(JSONCoding::Writer &writer) const;
    static Settings decode(const JSONCoding::Reader &reader);

    // The default export folder as a file URL, ready for use, or none. Refreshes a stale
    // bookmark in the stored settings.
    std::optional<QUrl> resolveDefaultExportFolder() const;

    // The user-defaults key of the record, and the one an unreadable record is kept under.
    static QString storageKey();
    static QString corruptStorageKey();

private:
    static const Keychain &keychain();
};
