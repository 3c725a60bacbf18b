#pragma once

#include <atomic>
#include <memory>

// The handle of a piece of asynchronous view-model work. Cancelling only marks it; the work
// looks at the mark where it checks. Handles compare by identity.
class TaskHandle
{
public:
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
};

using TaskHandlePtr = std::shared_ptr<TaskHandle>;
