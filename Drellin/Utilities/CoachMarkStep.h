#pragma once

#include <QList>
#include <QString>

// One card of a guided tour: the element it points at (by the anchor id that element's screen
// publishes), its heading and its text.
struct CoachMarkStep
{
    QString anchorID;
    QString title;
    QString description;

    // The built-in tours, in the order their cards are shown.
    static const QList<CoachMarkStep> &uploadTour();
    static const QList<CoachMarkStep> &languagesTour();
    static const QList<CoachMarkStep> &reviewTour();
    static const QList<CoachMarkStep> &unitDetailTour();
    static const QList<CoachMarkStep> &exportTour();
};
