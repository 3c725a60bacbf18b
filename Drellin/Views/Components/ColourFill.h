#pragma once

#include <QColor>
#include <QWidget>

// A plain area filled with one colour: header bars, content backgrounds, and the one-point
// rules and dividers between them.
class ColourFill : public QWidget
{
    Q_OBJECT

public:
    ColourFill(const QColor &colour, QWidget *parent = nullptr);

    const QColor &colour() const { return m_colour; }
    void setColour(const QColor &colour);

    // A rule one point high (horizontal) or one point wide (vertical).
    static ColourFill *rule(const QColor &colour, Qt::Orientation orientation, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};
