#pragma once

#include "Drellin/Utilities/CoachMarkStep.h"

#include <QObject>
#include <QStringList>

#include <optional>

// Runs one guided tour: whether it shows, which card it is on, and whether the user has
// finished or skipped it, which the user default "hasCompletedTour_" + tour id remembers
// across launches. A tour starts only when its host asks; a host that wants it once checks
// hasCompleted() first. GUI thread only; isActive and currentIndex notify only on a change.
class CoachMarkTourViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)

public:
    // The notification that asks the wizard to start the tour of its current step.
    static inline const QString startCoachMarkTour = QStringLiteral("startCoachMarkTour");

    CoachMarkTourViewModel(QString tourID, QList<CoachMarkStep> steps, QObject *parent = nullptr);

    bool isActive() const { return m_isActive; }
    int currentIndex() const { return m_currentIndex; }
    const QList<CoachMarkStep> &steps() const { return m_steps; }
    const QString &tourID() const { return m_tourID; }

    // The card shown: none while idle, or when the index lies outside the steps.
    std::optional<CoachMarkStep> currentStep() const;

    // Read and written straight through to the user defaults; an absent key reads as false.
    bool hasCompleted() const;
    void setHasCompleted(bool completed);

    void start();
    // On the last card (or beyond) ends the tour and records it as completed.
    void next();
    void back();
    // Ends the tour and records it as completed, as finishing it does.
    void skip();

    // The ids of the five built-in tours.
    static const QStringList &builtInTourIDs();
    // Marks the five built-in tours as not completed; no running tour is touched.
    static void resetAll();
    static QString completionKey(const QString &tourID);

Q_SIGNALS:
    void isActiveChanged();
    void currentIndexChanged();

private:
    void setActive(bool active);
    void setCurrentIndex(int index);

    bool m_isActive{false};
    int m_currentIndex{0};
    QList<CoachMarkStep> m_steps;
    QString m_tourID;
};
