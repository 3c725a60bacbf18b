#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace parlvane {

// The text of bytes that are valid UTF-8 throughout; nothing for anything else, such as a
// character cut off by a write still in progress.
inline std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Whether what is left to read of `device` is valid UTF-8 throughout; read a slice at a time,
// so that a file of hundreds of megabytes is never held whole, nor its text.
inline bool isUtf8Text(QIODevice &device)
{
    constexpr qint64 sliceBytes = qint64(1) << 20;
    QStringDecoder decoder(QStringDecoder::Utf8);
    while (!device.atEnd()) {
        const QByteArray slice = device.read(sliceBytes);
        if (slice.isEmpty())
            return false;
        // The decoder decodes when its text is taken.
        const QString text = decoder(slice);
    }
    // A character cut short at the end is held back by the decoder, which a character more shows.
    const QString end = decoder(QByteArrayView("\n"));
    return !decoder.hasError();
}

} // namespace parlvane
