#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace parlvane {

// Callbacks can hold the last reference to a pool or a service object, whose destruction stops
// worker threads. Letting such a callback go on a worker thread would make that thread wait for
// itself, so finished callbacks are let go on the main thread instead.
template <typename T> void disposeOnMainThread(T &&object)
{
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [held = std::forward<T>(object)] { Q_UNUSED(held); }, Qt::QueuedConnection);
}

} // namespace parlvane
