/*
 * Folds texts and numbers into one running 64-bit value, so the result depends on the order of the
 * add calls.
 */
#include "Drellin/Utilities/ContentHash.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr quint64 prime = 0x100000001b3ull;

} // namespace

void ContentHash::add(QStringView text)
{
    const char16_t *units = text.utf16();
    qsizetype left = text.size();
    quint64 hash = m_value;
    for (; left >= 4; units += 4, left -= 4) {
        // Copied with memcpy because the text need only be aligned for char16_t, not for a
        // quint64.
        quint64 word;
        std::memcpy(&word, units, sizeof word);
        hash = (hash ^ qFromLittleEndian(word)) * prime;
    }
    for (; left > 0; ++units, --left)
        hash = (hash ^ *units) * prime;
    // The length closes the text off.
    m_value = (hash ^ quint64(text.size())) * prime;
}

void ContentHash::add(quint64 value)
{
    m_value = (m_value ^ value) * prime;
}

QString ContentHash::text() const
{
    // Padded with zeros on the left: a value of 255 gives 00000000000000ff.
    return QStringLiteral("%1").arg(m_value, 16, 16, QLatin1Char('0'));
}
