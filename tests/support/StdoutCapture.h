#pragma once

#include <QString>
#include <QTemporaryFile>

// Sends standard output to a file from construction until text() or destruction, so that a
// test can read the lines a piece of code printed, also across a wait for signals.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Ends the capture (once) and gives back everything printed meanwhile.
    QString text();

private:
    void restore();

    QTemporaryFile m_sink;
    int m_saved{-1};
    QString m_text;
};
