#include "Drellin/ViewModels/UnitSearch.h"

#include <QVarLengthArray>

namespace {

// Lower-cases `text` into `into` as QString::toLower does, a code point at a time: "İ" is the
// one letter whose lower case is two ("i" and a combining dot above).
template <qsizetype Prealloc> void lowered(QStringView text, QVarLengthArray<char16_t, Prealloc> &into)
{
    into.resize(text.size());
    char16_t *out = into.data();
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    for (const char16_t *at = begin; at != end; ++at) {
        const char16_t c = *at;
        if (c < 0x80) {
            *out++ = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        } else if (QChar::isHighSurrogate(c) && at + 1 != end && QChar::isLowSurrogate(at[1])) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, at[1]));
            *out++ = QChar::highSurrogate(lower);
            *out++ = QChar::lowSurrogate(lower);
            ++at;
        } else if (c == u'\u0130') {
            const qsizetype written = out - into.data();
            into.resize(into.size() + 1);
            out = into.data() + written;
            *out++ = u'i';
            *out++ = u'\u0307';
        } else {
            *out++ = QChar::toLower(c);
        }
    }
}

} // namespace

UnitSearch::UnitSearch(const QString &query)
    : m_query(query.toLower())
{}

bool UnitSearch::matches(const XLIFFUnitContext &unit) const
{
    return m_query.isEmpty() || matches(unit.originalText) || matches(unit.translatedText) ||
           matches(unit.backTranslation);
}

bool UnitSearch::matches(QStringView text) const
{
    if (m_query.isEmpty())
        return true;
    // Most units are a sentence or a paragraph: their lower case fits on the stack.
    QVarLengthArray<char16_t, 1024> lower;
    lowered(text, lower);
    // The query's first letter is looked for with a vector scan, the rest compared where it
    // stands: over a long list this is several times quicker than a general search.
    const QStringView haystack(lower.data(), lower.size());
    const QChar first = m_query.front();
    const qsizetype last = haystack.size() - m_query.size();
    for (qsizetype at = haystack.indexOf(first); at >= 0 && at <= last;
         at = haystack.indexOf(first, at + 1)) {
        if (haystack.sliced(at, m_query.size()) == m_query)
            return true;
    }
    return false;
}
