#pragma once

#include "Drellin/Utilities/Language.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QFocusEvent;
class QLabel;
class QScrollArea;
class QPainter;
class QPainterPath;
class QWidget;

// Fonts and text labels as the screens describe them: sizes are in the window's logical
// pixels, weights as named, and colours usually white at an opacity.
namespace Theme {

QFont font(int size, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// A transparent label in the given font and colour; `wrap` lets it take several lines.
QLabel *label(const QString &text, int size, QFont::Weight weight, const QColor &colour,
              QWidget *parent = nullptr, bool wrap = false);
void setLabelColour(QLabel *label, const QColor &colour);
// A language's flag at the given size, drawn with the colour-emoji font.
QLabel *flag(Constants::Language language, int size, QWidget *parent = nullptr);

// The mark of keyboard focus on the application's own controls: a ring just inside their shape,
// light enough to stand out on the accent's fill as on the dark surfaces.
QColor focusMarkColour();
void paintFocusMark(QPainter &painter, const QPainterPath &shape);
// Whether the focus that `event` brings is marked: every focus but one a click gave, so that
// what Space or Return would press is always in sight of the keyboard's user. Focus that comes
// back with the window keeps the mark it had (`markedBefore`).
bool marksFocus(const QFocusEvent &event, bool markedBefore);

// The scroll area of a whole screen: its content as wide as it, no frame, and no stop of the Tab
// key of its own, where nothing would show the focus: the keyboard goes to the controls inside,
// which it scrolls into view, and the paging keys pressed on them scroll it.
QScrollArea *pageScrollArea(const QString &name, QWidget *parent);

} // namespace Theme

// One line of text cut with an ellipsis (at the end unless told otherwise) when the space is
// too narrow.
class ElidedLabel : public QWidget
{
    Q_OBJECT

public:
    ElidedLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent = nullptr,
                Qt::TextElideMode mode = Qt::ElideRight);
    const QString &text() const { return m_text; }
    // The text as drawn at the present width.
    QString shownText() const;
    void setText(const QString &text);
    void setColour(const QColor &colour);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_colour;
    Qt::TextElideMode m_mode;
};
