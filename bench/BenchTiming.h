#pragma once

// How the screen benchmarks time a step: until the window has handled what the step caused and
// painted itself again, as the screen would on its next frame; the median of some rounds.

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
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

} // namespace BenchTiming
