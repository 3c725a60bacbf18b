#include "Drellin/Services/SettingsWithKey.h"

#include "Drellin/Utilities/BackgroundWork.h"

SettingsWithKey SettingsWithKey::read()
{
    SettingsWithKey read;
    read.settings = Settings::shared(&read.keyringError);
    return read;
}

void SettingsWithKey::read(QObject *context, std::function<void(const SettingsWithKey &)> then)
{
    runInBackground(
        keyringThread(), context, [] { return read(); }, std::move(then));
}

void SettingsWithKey::storeKey(QObject *context, const QString &key,
                               std::function<void(const std::optional<QString> &)> then)
{
    runInBackground(
        keyringThread(), context, [key] { return Settings::storeApiKey(key); }, std::move(then));
}
