/*
 * Assembles the settings from two stores and writes them back to both: the API key goes through
 * the keychain, the rest through one JSON record in the user defaults. stored() reads the record
 * alone and shared() adds the key to it; setStored() and setShared() are their counterparts for
 * writing. Two marks on the value, apiKeyUnread and apiKeyReadError, travel from the read to the
 * write, so that a key that was not read is not taken for one the user cleared. A record that
 * cannot be decoded reads as the defaults and is copied to a second key first.
 */
#include "Settings.h"
#include "Drellin/Utilities/ConsoleOutput.h"

#include "Platform/BundleIdentifiers.h"
#include "Platform/FolderBookmark.h"
#include "Platform/Keychain.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <cstdio>

Q_LOGGING_CATEGORY(lcSettings, "com.quelvorn.app.settings")

namespace {

using Key = Settings::CodingKeys;

// Indexed by the numeric value of CodingKeys, so both lists must keep the same order: an entry
// inserted in one alone shifts the names after it. The spellings are the keys of stored records;
// with a changed one, an existing value is no longer found.
constexpr std::array<const char16_t *, 13> keyNames = {
    u"apiKey",
    u"model",
    u"temperature",
    u"maxTokens",
    u"defaultExportFolder",
    u"defaultExportFolderBookmark",
    u"batchSize",
    u"concurrencyLimit",
    u"scoreThreshold",
    u"maxAttempts",
    u"windowSize",
    u"translationMemoryEnabled",
    u"backtranslationEnabled",
};

QString name(Key key)
{
    return Settings::codingKeyName(key);
}

QString apiKeyAccount()
{
    return QStringLiteral("apiKey");
}

// The stored record, or none when there is none or it cannot be decoded. An undecodable record
// is copied aside first, so that the next write does not destroy what the user had.
std::optional<Settings> storedRecord(UserDefaults &defaults)
{
    const std::optional<QByteArray> data = defaults.data(Settings::storageKey());
    if (!data)
        return std::nullopt;
    try {
        return JSONCoding::decode<Settings>(*data);
    } catch (const JSONDecodingError &error) {
        // Settings are read from storage again and again, so the comparison keeps the same bad
        // record from being copied and logged each time. A different bad record replaces the copy
        // kept before.
        if (defaults.data(Settings::corruptStorageKey()) != data) {
            defaults.setData(Settings::corruptStorageKey(), *data);
            qCWarning(lcSettings).noquote() << "The stored settings could not be read and were kept under"
                                            << Settings::corruptStorageKey() << "-" << error.description();
        }
        return std::nullopt;
    }
}

} // namespace

QString Settings::codingKeyName(CodingKeys key)
{
    // at() throws std::out_of_range for a value beyond the table instead of reading past its end.
    return QString::fromUtf16(keyNames.at(std::size_t(key)));
}

std::optional<Settings::CodingKeys> Settings::codingKey(const QString &keyName)
{
    // The position in the table is the enumerator's value, so the match is cast straight back:
    // "model" is found at 1, which is CodingKeys::model. The comparison is case-sensitive.
    for (std::size_t i = 0; i < keyNames.size(); ++i) {
        if (keyName == QStringView(keyNames.at(i)))
            return CodingKeys(i);
    }
    return std::nullopt;
}

Settings::Settings()
    : model(QStringLiteral("gpt-5.4-mini"))
{}

// Takes the values as given; the limits on counts and threshold are applied in decode. Both key
// marks stay unset, so handing such a value to setShared() with an empty apiKey deletes the stored
// key.
Settings::Settings(QString apiKey, QString model, double temperature, qint64 maxTokens,
                   QString defaultExportFolder, std::optional<QByteArray> defaultExportFolderBookmark,
                   int batchSize, int concurrencyLimit, int scoreThreshold, int maxAttempts, int windowSize,
                   bool translationMemoryEnabled, bool backtranslationEnabled)
    : apiKey(std::move(apiKey))
    , model(std::move(model))
    , temperature(temperature)
    , maxTokens(maxTokens)
    , defaultExportFolder(std::move(defaultExportFolder))
    , defaultExportFolderBookmark(std::move(defaultExportFolderBookmark))
    , batchSize(batchSize)
    , concurrencyLimit(concurrencyLimit)
    , scoreThreshold(scoreThreshold)
    , maxAttempts(maxAttempts)
    , windowSize(windowSize)
    , translationMemoryEnabled(translationMemoryEnabled)
    , backtranslationEnabled(backtranslationEnabled)
{}

// Written out by hand to leave the two key marks out, so a new setting has to be added here as
// well or a change to it goes unnoticed.
bool Settings::operator==(const Settings &other) const
{
    return apiKey == other.apiKey && model == other.model && temperature == other.temperature &&
           maxTokens == other.maxTokens && defaultExportFolder == other.defaultExportFolder &&
           defaultExportFolderBookmark == other.defaultExportFolderBookmark && batchSize == other.batchSize &&
           concurrencyLimit == other.concurrencyLimit && scoreThreshold == other.scoreThreshold &&
           maxAttempts == other.maxAttempts && windowSize == other.windowSize &&
           translationMemoryEnabled == other.translationMemoryEnabled &&
           backtranslationEnabled == other.backtranslationEnabled;
}

const Settings &Settings::defaultSettings()
{
    static const Settings value;
    return value;
}

QString Settings::storageKey()
{
    return QStringLiteral("appSettings");
}

QString Settings::corruptStorageKey()
{
    return QStringLiteral("appSettings.corrupt");
}

const Keychain &Settings::keychain()
{
    static const Keychain value(BundleIdentifiers::application());
    return value;
}

Settings Settings::shared(std::exception_ptr *keyringError)
{
    Settings settings = stored();
    // stored() has set this mark. It is cleared before the read because the keychain is now asked;
    // if that fails, apiKeyReadError takes over the task of protecting the stored key in
    // setShared().
    settings.apiKeyUnread = false;
    try {
        settings.apiKey = readApiKey();
    } catch (const KeychainError &error) {
        printLine(QStringLiteral("Error reading API key from keychain: ") + error.description());
        settings.apiKeyReadError = error.description();
        // The exception can be captured only while this handler runs; the pointer lets the caller
        // rethrow it later with its type intact.
        if (keyringError)
            *keyringError = std::current_exception();
    }
    return settings;
}

Settings Settings::stored()
{
    UserDefaults defaults = UserDefaults::standard();
    Settings settings = storedRecord(defaults).value_or(defaultSettings());
    // The record has an apiKey field of its own, so whatever it holds is dropped here: the
    // keychain is the one source of the key.
    settings.apiKey.clear();
    settings.apiKeyUnread = true;
    return settings;
}

QString Settings::readApiKey()
{
    // A key kept with spaces or a line break around it (pasted so) is used as it is sent.
    return keychain().read(apiKeyAccount()).value_or(QString()).trimmed();
}

// Writes the key first and the record after it, whatever the keychain said. With an empty apiKey,
// a value from stored() leaves the keychain alone, while one from a successful shared() deletes
// the key.
std::optional<QString> Settings::setShared(const Settings &value)
{
    std::optional<QString> keyError;
    // An empty key deletes the stored one only when the keychain was read and gave none.
    if (!value.apiKey.trimmed().isEmpty() || (!value.apiKeyReadError && !value.apiKeyUnread))
        if (const std::optional<KeychainError> refused = storeApiKey(value.apiKey))
            keyError = refused->description();
    setStored(value);
    return keyError;
}

std::optional<KeychainError> Settings::storeApiKey(const QString &key)
{
    // Trimmed before the test, so a key of blanks alone counts as empty and leads to deletion.
    const QString apiKey = key.trimmed();
    if (!apiKey.isEmpty()) {
        try {
            keychain().store(apiKeyAccount(), apiKey);
        } catch (const KeychainError &error) {
            printLine(QStringLiteral("Error saving API key to keychain: ") + error.description());
            return error;
        }
        return std::nullopt;
    }
    // A key the keyring would not delete stays there, and the next start would send it.
    try {
        keychain().remove(apiKeyAccount());
    } catch (const KeychainError &error) {
        printLine(QStringLiteral("Error deleting API key from keychain: ") + error.description());
        return error;
    }
    return std::nullopt;
}

void Settings::setStored(const Settings &value)
{
    Settings record = value;
    // Keeps the secret out of the user defaults. The field is still written, as an empty string,
    // because decode requires it.
    record.apiKey.clear();
    QByteArray data;
    try {
        data = JSONCoding::encode(record);
    } catch (const JSONEncodingError &) {
        // Nothing has been written yet, so the earlier record stays whole; the caller is not told.
        return;
    }
    UserDefaults defaults = UserDefaults::standard();
    // Called for its side effect, the result being dropped: if the present record cannot be
    // decoded, it is copied aside before the next line overwrites it.
    storedRecord(defaults);
    defaults.setData(storageKey(), data);
}

void Settings::encode(JSONCoding::Writer &writer) const
{
    // Writes the key as it is; setStored() is what empties it beforehand, so encoding a value from
    // shared() directly would put the key into the JSON.
    writer.set(name(Key::apiKey), apiKey);
    writer.set(name(Key::model), model);
    writer.set(name(Key::temperature), temperature);
    writer.set(name(Key::maxTokens), maxTokens);
    writer.set(name(Key::defaultExportFolder), defaultExportFolder);
    writer.set(name(Key::defaultExportFolderBookmark), defaultExportFolderBookmark);
    writer.set(name(Key::batchSize), batchSize);
    writer.set(name(Key::concurrencyLimit), concurrencyLimit);
    writer.set(name(Key::scoreThreshold), scoreThreshold);
    writer.set(name(Key::maxAttempts), maxAttempts);
    writer.set(name(Key::windowSize), windowSize);
    writer.set(name(Key::translationMemoryEnabled), translationMemoryEnabled);
    writer.set(name(Key::backtranslationEnabled), backtranslationEnabled);
}

Settings Settings::decode(const JSONCoding::Reader &reader)
{
    // The first four fields are required and a record lacking one is refused, while later ones
    // fall back to the defaults: a record without batchSize reads as 10. A new setting needs such
    // a fallback, or records written before it would count as undecodable.
    const Settings &fallback = defaultSettings();
    Settings settings(reader.required<QString>(name(Key::apiKey)), reader.required<QString>(name(Key::model)),
                      reader.required<double>(name(Key::temperature)),
                      reader.required<qint64>(name(Key::maxTokens)),
                      reader.value(name(Key::defaultExportFolder), fallback.defaultExportFolder),
                      reader.optional<QByteArray>(name(Key::defaultExportFolderBookmark)),
                      reader.value(name(Key::batchSize), fallback.batchSize),
                      reader.value(name(Key::concurrencyLimit), fallback.concurrencyLimit),
                      reader.value(name(Key::scoreThreshold), fallback.scoreThreshold),
                      reader.value(name(Key::maxAttempts), fallback.maxAttempts),
                      reader.value(name(Key::windowSize), fallback.windowSize),
                      reader.value(name(Key::translationMemoryEnabled), fallback.translationMemoryEnabled),
                      reader.value(name(Key::backtranslationEnabled), fallback.backtranslationEnabled));
    // A count below one would leave a run with nothing to send or no one to send it, and a
    // threshold outside the score scale would accept or reject every unit.
    settings.windowSize = std::max(settings.windowSize, 1);
    settings.batchSize = std::max(settings.batchSize, 1);
    settings.concurrencyLimit = std::max(settings.concurrencyLimit, 1);
    settings.maxAttempts = std::max(settings.maxAttempts, 1);
    // Both ends are allowed: a stored 15 becomes 10 and -3 becomes 0.
    settings.scoreThreshold = std::clamp(settings.scoreThreshold, 0, 10);
    return settings;
}

std::optional<QUrl> Settings::resolveDefaultExportFolder() const
{
    // The bookmark alone decides; the path text in defaultExportFolder is not used as a
    // substitute.
    if (!defaultExportFolderBookmark)
        return std::nullopt;
    FolderBookmark::Resolved resolved;
    try {
        resolved = FolderBookmark::resolve(*defaultExportFolderBookmark);
    } catch (const FolderBookmarkError &error) {
        printLine(QStringLiteral("Error resolving export folder bookmark: ") + error.description());
        return std::nullopt;
    }
    if (!FolderBookmark::startAccessing(resolved.path))
        return std::nullopt;
    if (resolved.stale) {
        // The captures are evaluated here, before the call is queued, so a failure of
        // FolderBookmark::create reaches the catch below. They are copies, so the queued call does
        // not depend on this Settings still existing.
        try {
            // This may run off the window's thread, and the user may have changed the settings
            // since they were read: the window's thread refreshes the record as it is then, as
            // long as it still holds the bookmark that was resolved.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [resolvedBookmark = *defaultExportFolderBookmark, refreshed = FolderBookmark::create(resolved.path)] {
                    Settings record = stored();
                    // If the user has picked another folder meanwhile, the bookmarks differ and
                    // the newer choice is left as it is.
                    if (record.defaultExportFolderBookmark != resolvedBookmark)
                        return;
                    record.defaultExportFolderBookmark = refreshed;
                    setStored(record);
                },
                Qt::QueuedConnection);
        } catch (const FolderBookmarkError &) {
            // The old bookmark still leads to the folder; it stays stored.
        }
    }
    // Uses the path the bookmark resolved to and does not wait for the queued refresh.
    return QUrl::fromLocalFile(resolved.path);
}
