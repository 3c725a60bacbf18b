/*
 * Copies QPainter messages into a list by way of a process-wide message handler. That handler is a
 * static function, so it finds its object through the recorder pointer.
 */
#include "PainterWarnings.h"

#include <QMutexLocker>

namespace {

PainterWarnings *recorder = nullptr;

} // namespace

PainterWarnings::PainterWarnings()
{
    Q_ASSERT(!recorder);
    // Set before the handler is installed, since a message may arrive at once.
    recorder = this;
    m_previous = qInstallMessageHandler(&PainterWarnings::record);
}

PainterWarnings::~PainterWarnings()
{
    qInstallMessageHandler(m_previous);
    recorder = nullptr;
}

QStringList PainterWarnings::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

void PainterWarnings::record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Painters print from any thread that paints.
    if (message.startsWith(QLatin1String("QPainter::"))) {
        QMutexLocker lock(&recorder->m_mutex);
        recorder->m_lines.append(message);
    }
    recorder->m_previous(type, context, message);
}
