#pragma once

// The big plain text the benchmarks feed in: numbered sentences, eight to a paragraph.

#include <QByteArray>

namespace BigText {

// A text of at least `bytes` bytes, each sentence its number followed by `words`.
inline QByteArray manual(qint64 bytes, const QByteArray &words = " of the manual explains one more step.")
{
    QByteArray text;
    text.reserve(bytes + 200);
    for (int sentence = 0; text.size() < bytes; ++sentence) {
        text += "Sentence " + QByteArray::number(sentence) + words;
        text += (sentence + 1) % 8 == 0 ? "\n\n" : " ";
    }
    return text;
}

} // namespace BigText
