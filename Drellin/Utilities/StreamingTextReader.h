#pragma once

#include "Drellin/Utilities/FileAccess.h"

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QUrl>

#include <functional>

// Hands a text file to a caller line by line or paragraph by paragraph, reading it in chunks so
// that memory stays bounded by the chunk size plus the longest line (or about 32 KiB of pending
// lines for paragraphs). One reader is used by one thread at a time.
class StreamingTextReader
{
public:
    using Body = std::function<void(const QString &)>;

    static constexpr qsizetype defaultBufferSize = 65536;
    static constexpr qsizetype paragraphFlushThreshold = 32768;

    // Throws FileAccessError when the file cannot be opened, or is no regular file of a
    // document's size.
    explicit StreamingTextReader(const QUrl &url,
                                 QStringConverter::Encoding encoding = QStringConverter::Utf8,
                                 qsizetype bufferSize = defaultBufferSize);
    StreamingTextReader(const StreamingTextReader &) = delete;
    StreamingTextReader &operator=(const StreamingTextReader &) = delete;

    // Lines are separated by LF; one trailing CR is dropped from each. A line whose bytes are not
    // valid in the encoding is skipped. Whatever `body` throws ends the reading and is rethrown.
    void readLines(const Body &body);
    // Runs of non-blank lines joined by LF; a run is also handed out once its lines reach the
    // flush threshold, so one huge paragraph never has to be held whole.
    void readParagraphs(const Body &body);

private:
    bool decode(QByteArrayView bytes, QString &line) const;

    FileAccess::Reader m_file;
    QStringConverter::Encoding m_encoding;
    qsizetype m_bufferSize;
    QByteArray m_buffer;
    bool m_isEOF{false};
};
