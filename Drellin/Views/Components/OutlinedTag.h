#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

// A short text in one colour on a faint fill of that colour inside a rounded outline of it: the
// filter chips and the score and status badges of the review list.
class OutlinedTag : public QLabel
{
    Q_OBJECT

public:
    struct Shape
    {
        int fontSize;
        QFont::Weight weight;
        int radius;
        int horizontalPadding;
        int verticalPadding;
    };

    OutlinedTag(const QString &text, const QColor &colour, const Shape &shape, QWidget *parent = nullptr);

    const QColor &colour() const { return m_colour; }
    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    Shape m_shape;
};
