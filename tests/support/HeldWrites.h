#pragma once

#include "Drellin/Services/WorkingFileWrites.h"

#include <QSemaphore>

// Holds the process's queue of working-file writes from its making until release() (or its end):
// every write asked for meanwhile waits its turn behind it.
class HeldWrites
{
public:
    HeldWrites()
    {
        WorkingFileWrites::shared().enqueue([this] {
            m_holding.release();
            m_gate.acquire();
        });
        m_holding.acquire();
    }
    ~HeldWrites()
    {
        release();
        WorkingFileWrites::shared().waitForQueued();
    }
    HeldWrites(const HeldWrites &) = delete;
    HeldWrites &operator=(const HeldWrites &) = delete;

    void release()
    {
        if (!m_released) {
            m_released = true;
            m_gate.release();
        }
    }

private:
    QSemaphore m_holding;
    QSemaphore m_gate;
    bool m_released{false};
};
