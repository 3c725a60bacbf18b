/*
 * Cuts a file into decoded lines and, built on that, into paragraphs, each handed to a callback.
 * Chunks from the file collect in one byte buffer; complete lines are taken off its front and an
 * unfinished one waits for the next chunk. The buffer and the end flag belong to the reader, so a
 * second call goes on where the last one stopped.
 */
#include "Drellin/Utilities/StreamingTextReader.h"

#include "Drellin/Utilities/FileAccess.h"

#include <QScopeGuard>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

StreamingTextReader::StreamingTextReader(const QUrl &url, QStringConverter::Encoding encoding,
                                         qsizetype bufferSize)
    : m_file(url.toLocalFile(), FileAccess::documentLimit)
    , m_encoding(encoding)
    , m_bufferSize(qMax<qsizetype>(bufferSize, 1))
{}

bool StreamingTextReader::decode(QByteArrayView bytes, QString &line) const
{
    QStringDecoder decoder(m_encoding, QStringConverter::Flag::Stateless);
    line = decoder.decode(bytes);
    if (decoder.hasError()) {
        return false;
    }
    if (line.endsWith(u'\r')) {
        line.chop(1);
    }
    return true;
}

void StreamingTextReader::readLines(const Body &body)
{
    QString line;
    for (;;) {
        qsizetype start = 0;
        {
            // Handed-out bytes leave the buffer also when `body` throws, so a later call goes on
            // with the next line instead of repeating this one.
            const auto dropConsumed = qScopeGuard([&]() {
                if (start > 0) {
                    m_buffer = m_buffer.sliced(start);
                }
            });
            for (qsizetype lf = m_buffer.indexOf('\n'); lf >= 0; lf = m_buffer.indexOf('\n', start)) {
                const bool valid = decode(QByteArrayView(m_buffer).sliced(start, lf - start), line);
                // Moved before `body` runs, so the guard drops this line even if it throws. With
                // "a\nbc\nd" start goes 0, 2, 5, and "d" stays for the next chunk.
                start = lf + 1;
                if (valid) {
                    body(line);
                }
            }
        }
        if (m_isEOF) {
            if (m_buffer.isEmpty() || !decode(m_buffer, line)) {
                return;
            }
            // Cleared first, so a throwing `body` does not get the last line again.
            m_buffer.clear();
            body(line);
            return;
        }
        const qsizetype kept = m_buffer.size();
        m_buffer.resize(kept + m_bufferSize);
        qint64 got = 0;
        try {
            got = m_file.read(m_buffer.data() + kept, m_bufferSize);
        } catch (...) {
            // Without this the unread tail would pass for file content on the next call.
            m_buffer.resize(kept);
            throw;
        }
        m_buffer.resize(kept + got);
        m_isEOF = got == 0;
    }
}

void StreamingTextReader::readParagraphs(const Body &body)
{
    QStringList pending;
    qsizetype counted = 0;
    auto flush = [&]() {
        body(pending.join(u'\n'));
        pending.clear();
        counted = 0;
    };
    readLines([&](const QString &line) {
        // Blank means only tabs and space separators: line breaks inside a line are content.
        const bool blank = std::all_of(line.cbegin(), line.cend(), [](QChar c) {
            return c == u'\t' || c.category() == QChar::Separator_Space;
        });
        // An empty line is blank too, as all_of holds for an empty range.
        if (blank) {
            if (!pending.isEmpty()) {
                flush();
            }
            return;
        }
        pending.append(line);
        // The extra byte stands for the LF: one line of 32767 ASCII characters is flushed at once.
        counted += line.toUtf8().size() + 1;
        if (counted >= paragraphFlushThreshold) {
            flush();
        }
    });
    if (!pending.isEmpty()) {
        flush();
    }
}
