#include "Drellin/Utilities/ApplicationEnd.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <mutex>

namespace {

struct Finishing
{
    ApplicationEnd::Step step;
    std::function<void()> finish;
};

std::mutex finishingsMutex;

QList<Finishing> &finishings()
{
    static QList<Finishing> list;
    return list;
}

// Runs what was handed over, the earliest step still to finish first; what is handed over
// meanwhile joins those still to finish, and never runs before a step that has already run.
void finishInOrder()
{
    for (;;) {
        std::function<void()> next;
        {
            const std::lock_guard lock(finishingsMutex);
            QList<Finishing> &list = finishings();
            if (list.isEmpty())
                return;
            const auto first =
                std::min_element(list.begin(), list.end(),
                                 [](const Finishing &a, const Finishing &b) { return a.step < b.step; });
            next = std::move(first->finish);
            list.erase(first);
        }
        next();
    }
}

} // namespace

void ApplicationEnd::add(Step step, std::function<void()> finish)
{
    static const bool finishedAtEnd = (qAddPostRoutine(finishInOrder), true);
    Q_UNUSED(finishedAtEnd);
    const std::lock_guard lock(finishingsMutex);
    finishings().append({step, std::move(finish)});
}
