#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// The application's own line icons, drawn with QPainter and named after the symbols the screens
// ask for ("chevron.left", "checkmark.circle.fill", ...). An unknown name draws a plain dot.
namespace SymbolIcon {

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &colour);
QPixmap pixmap(const QString &name, const QColor &colour, int size, qreal devicePixelRatio = 2.0);

} // namespace SymbolIcon

// A widget showing one symbol in a colour; the symbol fills the widget's square.
class SymbolView : public QWidget
{
    Q_OBJECT

public:
    SymbolView(const QString &name, const QColor &colour, int size, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    void setName(const QString &name);
    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QColor m_colour;
};

// Lays one symbol in the middle of `box` (a tile or a small button) and gives it back.
SymbolView *centredSymbol(QWidget *box, const QString &name, const QColor &colour, int size);
