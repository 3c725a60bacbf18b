#include "Drellin/ViewModels/ScoreThreshold.h"

#include "Drellin/Models/Settings.h"
#include "Platform/UserDefaults.h"

qint64 ScoreThreshold::current()
{
    const std::optional<QByteArray> data = UserDefaults::standard().data(Settings::storageKey());
    if (!data)
        return Settings::defaultSettings().scoreThreshold;
    try {
        return JSONCoding::decode<Settings>(*data).scoreThreshold;
    } catch (const std::exception &) {
        // Settings::shared() reports and keeps an unreadable record; the default applies here too.
        return Settings::defaultSettings().scoreThreshold;
    }
}
