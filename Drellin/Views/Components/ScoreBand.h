#pragma once

#include <QColor>
#include <QString>

// How a quality score reads on every screen: 9-10 green "Excellent", 7-8 yellow "Good",
// 5-6 orange "Needs Work", anything else red "Poor". Unjudged units carry a negative score,
// which also lands in red: callers decide before asking whether to show a score at all.
enum class ScoreBand : quint8 { green, yellow, orange, red };

namespace ScoreBands {

ScoreBand band(qint64 score);
QString label(ScoreBand band);
// The plain colour of the score widgets and score texts.
QColor colour(ScoreBand band);
// The translucent band painted behind a unit's text in a document preview.
QColor highlight(ScoreBand band);

inline QString label(qint64 score)
{
    return label(band(score));
}
inline QColor colour(qint64 score)
{
    return colour(band(score));
}

} // namespace ScoreBands
