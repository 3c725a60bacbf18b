#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Records the messages Qt's painters print ("QPainter::begin: ...") from construction until
// destruction, while every message still reaches the handler installed before. One at a time.
class PainterWarnings
{
public:
    PainterWarnings();
    ~PainterWarnings();
    PainterWarnings(const PainterWarnings &) = delete;
    PainterWarnings &operator=(const PainterWarnings &) = delete;

    QStringList lines() const;

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QtMessageHandler m_previous{nullptr};
    mutable QMutex m_mutex;
    QStringList m_lines;
};
