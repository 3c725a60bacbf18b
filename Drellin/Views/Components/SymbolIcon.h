#pragma once

#include "Drellin/Utilities/Constants.h"

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// The application's own line icons, drawn with QPainter and named after the symbols the screens
// ask for ("chevron.left", "checkmark.circle.fill", ...). An unknown name draws a plain dot.
namespace SymbolIcon {

// `rotation` turns the symbol about the rectangle's centre, in degrees clockwise.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &colour,
           qreal rotation = 0);
QPixmap pixmap(const QString &name, const QColor &colour, int size, qreal devicePixelRatio = 2.0);
// The symbol of a document's source kind.
QString forFileType(std::optional<Constants::TextMimeType> type);

} // namespace SymbolIcon

// A widget showing one symbol in a colour, optionally turned about its centre; the symbol fills
// the widget's square.
class SymbolView : public QWidget
{
    Q_OBJECT

public:
    SymbolView(const QString &name, const QColor &colour, int size, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QColor &colour() const { return m_colour; }
    void setColour(const QColor &colour);
    qreal rotation() const { return m_rotation; }
    // Degrees, clockwise.
    void setRotation(qreal degrees);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QColor m_colour;
    qreal m_rotation{0};
};

// Lays one symbol in the middle of `box` (a tile or a small button) and gives it back.
SymbolView *centredSymbol(QWidget *box, const QString &name, const QColor &colour, int size);
