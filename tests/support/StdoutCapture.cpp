/*
 * Points the stdout descriptor at a temporary file, then puts the saved one back and reads the
 * file.
 */
#include "StdoutCapture.h"

#include <cstdio>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    if (!m_sink.open())
        return;
    m_saved = ::dup(STDOUT_FILENO);
    ::dup2(m_sink.handle(), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    restore();
}

void StdoutCapture::restore()
{
    if (m_saved < 0)
        return;
    // Flushed while the descriptor still leads to the file, or buffered text would reach the real
    // output.
    std::fflush(stdout);
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
    // Makes a second restore(), such as the destructor's after text(), do nothing.
    m_saved = -1;
    m_sink.seek(0);
    m_text = QString::fromUtf8(m_sink.readAll());
}

QString StdoutCapture::text()
{
    restore();
    return m_text;
}
