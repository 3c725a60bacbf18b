#pragma once

// How the screen benchmarks time a step: until the window has handled what the step caused and
// painted itself again, as the screen would on its next frame; the median of some rounds.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace BenchTiming {

// Handles what is pending (the screen's refresh included) and paints the whole window.
inline void paint(QWidget &window)
{
    QApplication::processEvents();
    QApplication::processEvents();
    window.grab();
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The median time of `step` (given the round) until the window is painted; `prepare` runs
// untimed before each round.
inline double timed(QWidget &window, int rounds, const std::function<void(int)> &step,
                    const std::function<void()> &prepare = {})
{
    QList<double> times;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        if (prepare) {
            prepare();
            paint(window);
        }
        timer.restart();
        step(round);
        paint(window);
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// The longest times, in milliseconds, the event loop is away while `step` runs and until `done`
// holds, one for each of `phases` phases: the call itself and every gap between two turns of a
// 1 ms timer count toward the phase `phase` names as they end.
inline QList<double> longestStalls(int phases, const std::function<void()> &step, const std::function<bool()> &done,
                                   const std::function<int()> &phase)
{
    QList<double> longest(phases, 0.0);
    QElapsedTimer clock;
    clock.start();
    step();
    longest[phase()] = double(clock.nsecsElapsed()) / 1e6;
    if (done())
        return longest;
    qint64 lastTurn = clock.nsecsElapsed();
    QEventLoop loop;
    QTimer turns;
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        double &phaseLongest = longest[phase()];
        phaseLongest = std::max(phaseLongest, double(clock.nsecsElapsed() - lastTurn) / 1e6);
        const bool finished = done();
        // The check is the bench's own work, not the window's: a check that reads a whole
        // document would add its time to the next turn's.
        lastTurn = clock.nsecsElapsed();
        if (finished)
            loop.quit();
    });
    turns.start();
    loop.exec();
    return longest;
}

// The longest time, in milliseconds, the event loop is away while `step` runs and until `done`
// holds: the call itself and every gap between two turns of a 1 ms timer.
inline double longestStall(const std::function<void()> &step, const std::function<bool()> &done)
{
    return longestStalls(1, step, done, [] { return 0; }).first();
}

} // namespace BenchTiming
