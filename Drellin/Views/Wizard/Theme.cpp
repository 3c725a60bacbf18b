/*
 * Builds fonts and labels in one uniform way, so that callers give only a size, a weight and a
 * colour.
 */
#include "Theme.h"

#include "Drellin/Utilities/BrandColors.h"

#include <QFontDatabase>
#include <QLabel>

namespace Theme {

QFont font(int size, QFont::Weight weight, bool monospaced)
{
    QFont result = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    result.setPixelSize(size);
    result.setWeight(weight);
    return result;
}

QLabel *label(const QString &text, int size, QFont::Weight weight, const QColor &colour, QWidget *parent,
              bool wrap)
{
    auto *result = new QLabel(text, parent);
    result->setFont(font(size, weight));
    result->setWordWrap(wrap);
    // Plain text shows a string such as "<b>" as typed; by default QLabel would guess whether it
    // is rich text and could render it.
    result->setTextFormat(Qt::PlainText);
    setLabelColour(result, colour);
    return result;
}

void setLabelColour(QLabel *label, const QColor &colour)
{
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(BrandColors::css(colour)));
}

} // namespace Theme
