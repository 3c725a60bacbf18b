/*
 * Supplies the failed-score limit from Settings, keeping no copy of its own.
 */
#include "Drellin/ViewModels/ScoreThreshold.h"

#include "Drellin/Models/Settings.h"

qint64 ScoreThreshold::current()
{
    return Settings::stored().scoreThreshold;
}
