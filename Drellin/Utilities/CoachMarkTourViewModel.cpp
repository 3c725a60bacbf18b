/*
 * Drives a tour as an index into a fixed list of cards plus an active flag. start(), next(),
 * back() and skip() change them through two private setters that signal only real changes, while
 * completion goes to the user defaults under a key made from the tour id.
 */
#include "CoachMarkTourViewModel.h"

#include "Platform/UserDefaults.h"

#include <QStringList>

CoachMarkTourViewModel::CoachMarkTourViewModel(QString tourID, QList<CoachMarkStep> steps, QObject *parent)
    : QObject(parent)
    , m_steps(std::move(steps))
    , m_tourID(std::move(tourID))
{}

std::optional<CoachMarkStep> CoachMarkTourViewModel::currentStep() const
{
    // The index keeps its last value once a tour ends, so the active flag is what hides the card;
    // the range check covers an empty list.
    if (!m_isActive || m_currentIndex < 0 || m_currentIndex >= m_steps.size())
        return std::nullopt;
    return m_steps.at(m_currentIndex);
}

QString CoachMarkTourViewModel::completionKey(const QString &tourID)
{
    return QStringLiteral("hasCompletedTour_") + tourID;
}

bool CoachMarkTourViewModel::hasCompleted() const
{
    return UserDefaults::standard().boolean(completionKey(m_tourID)).value_or(false);
}

void CoachMarkTourViewModel::setHasCompleted(bool completed)
{
    UserDefaults::standard().setBool(completionKey(m_tourID), completed);
}

void CoachMarkTourViewModel::start()
{
    // The index goes back to 0 before the tour turns active, so listeners to isActiveChanged find
    // the first card and not the one an earlier run ended on.
    setCurrentIndex(0);
    setActive(true);
}

void CoachMarkTourViewModel::next()
{
    // With 3 cards, index 2 ends the tour. With none, 0 >= -1 holds and it ends at once.
    if (m_currentIndex >= m_steps.size() - 1) {
        setActive(false);
        setHasCompleted(true);
        return;
    }
    setCurrentIndex(m_currentIndex + 1);
}

void CoachMarkTourViewModel::back()
{
    if (m_currentIndex >= 1)
        setCurrentIndex(m_currentIndex - 1);
}

void CoachMarkTourViewModel::skip()
{
    setActive(false);
    setHasCompleted(true);
}

const QStringList &CoachMarkTourViewModel::builtInTourIDs()
{
    // resetAll() reaches only the ids listed here, so a new built-in tour has to be added.
    static const QStringList ids{QStringLiteral("upload"), QStringLiteral("languages"),
                                 QStringLiteral("review"), QStringLiteral("unitDetail"),
                                 QStringLiteral("export")};
    return ids;
}

void CoachMarkTourViewModel::resetAll()
{
    // Written as false rather than removed.
    UserDefaults defaults = UserDefaults::standard();
    for (const QString &id : builtInTourIDs())
        defaults.setBool(completionKey(id), false);
}

void CoachMarkTourViewModel::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    Q_EMIT isActiveChanged();
}

void CoachMarkTourViewModel::setCurrentIndex(int index)
{
    if (m_currentIndex == index)
        return;
    m_currentIndex = index;
    Q_EMIT currentIndexChanged();
}
