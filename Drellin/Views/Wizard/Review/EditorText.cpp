/*
 * Maps between a stored string and the form in which a text document gives it back. shownForm()
 * folds the line breaks and notes where each shown character came from; comparisons use its text,
 * and carryEdit() uses its positions to cut the stored string. shownPositions() maps the other
 * way, from stored to shown. lineEnd() finds the break style that a caller can hand to
 * carryEdit().
 */
#include "EditorText.h"

#include <QList>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

constexpr char16_t paragraphSeparator = 0x2029;
// Frame boundaries, which a document reads back as line breaks. A line separator (what Shift+Return
// types) is a line break too: typed, it is stored as "\n"; stored, it is kept.
constexpr char16_t frameStart = 0xfdd0;
constexpr char16_t frameEnd = 0xfdd1;

// `stored` as shown, with the position in `stored` where each shown character begins (and one
// more entry for the end).
struct ShownForm
{
    QString text;
    QList<qsizetype> origin;
};

// A "\r\n" becomes one character, so later origins run ahead: "a\r\nb" gives "a\nb" with origins
// 0, 1, 3, 4.
ShownForm shownForm(const QString &stored)
{
    ShownForm form;
    form.text.reserve(stored.size());
    form.origin.reserve(stored.size() + 1);
    for (qsizetype index = 0; index < stored.size(); ++index) {
        const char16_t unit = stored.at(index).unicode();
        form.origin.append(index);
        if (unit == u'\r') {
            form.text.append(u'\n');
            if (index + 1 < stored.size() && stored.at(index + 1) == u'\n')
                ++index;
        } else if (unit == paragraphSeparator || unit == QChar::LineSeparator) {
            form.text.append(u'\n');
        } else {
            form.text.append(QChar(unit));
        }
    }
    form.origin.append(stored.size());
    return form;
}

} // namespace

namespace EditorText {

QString shown(const QTextDocument &document)
{
    // The raw text keeps non-breaking spaces, which toPlainText() would turn into plain ones. Each
    // replacement is one character for one, so positions stay those of the document.
    QString text = document.toRawText();
    for (QChar &character : text) {
        const char16_t unit = character.unicode();
        if (unit == paragraphSeparator || unit == frameStart || unit == frameEnd ||
            unit == QChar::LineSeparator)
            character = u'\n';
    }
    return text;
}

QString asShown(const QString &stored)
{
    return shownForm(stored).text;
}

// For "a\r\nb" the result is 0, 1, 1, 2, 3. Callers must take an empty list to mean unchanged
// positions.
QList<qsizetype> shownPositions(const QString &stored)
{
    QList<qsizetype> positions;
    if (!stored.contains(QLatin1String("\r\n")))
        return positions;
    positions.reserve(stored.size() + 1);
    qsizetype shown = 0;
    for (qsizetype index = 0; index < stored.size(); ++index) {
        positions.append(shown);
        // The "\n" of a "\r\n" shares the one paragraph break of its "\r".
        if (!(stored.at(index) == u'\r' && index + 1 < stored.size() && stored.at(index + 1) == u'\n'))
            ++shown;
    }
    positions.append(shown);
    return positions;
}

bool shows(const QTextDocument &document, const QString &stored)
{
    return shown(document) == asShown(stored);
}

QString lineEnd(std::initializer_list<QString> texts)
{
    // "\r\n" has to come first in the pattern, or a pair would match as two different breaks.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &text : texts) {
        QRegularExpressionMatchIterator breaks = lineBreak.globalMatch(text);
        if (!breaks.hasNext())
            continue;
        const QString first = breaks.next().captured();
        while (breaks.hasNext()) {
            // Mixed breaks settle on "\n" at once, without a look at the later texts.
            if (breaks.next().captured() != first)
                return QStringLiteral("\n");
        }
        return first;
    }
    return QStringLiteral("\n");
}

QString carryEdit(const QString &stored, const QString &edited, const QString &lineEnd)
{
    const ShownForm form = shownForm(stored);
    const QString &before = form.text;
    if (before == edited)
        return stored;
    const qsizetype shorter = qMin(before.size(), edited.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == edited.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The limit keeps the common end from overlapping the common start: from "aa" to "aaa" the
    // prefix is 2 and the suffix 0, leaving one typed "a".
    while (suffix < shorter - prefix &&
           before.at(before.size() - 1 - suffix) == edited.at(edited.size() - 1 - suffix))
        ++suffix;
    QString typed = edited.mid(prefix, edited.size() - prefix - suffix);
    if (lineEnd != u"\n")
        typed.replace(u'\n', lineEnd);
    // Cuts the stored text at mapped positions, so untouched breaks survive: "a\r\nb" edited to
    // "a\nc" has prefix 2, which maps to 3, and gives "a\r\nc".
    return stored.left(form.origin.at(prefix)) + typed + stored.mid(form.origin.at(before.size() - suffix));
}

} // namespace EditorText
