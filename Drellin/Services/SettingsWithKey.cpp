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
        context, [] { return read(); }, std::move(then));
}
