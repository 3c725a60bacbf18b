#pragma once

#include "Drellin/Utilities/Constants.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// One symbol of the review screens in a colour, optionally turned about its centre (the
// sidebar's disclosure chevron). The symbols only these screens use are drawn here; every
// other name is the application's own symbol set.
class ReviewSymbol : public QWidget
{
    Q_OBJECT

public:
    ReviewSymbol(const QString &name, const QColor &colour, int size, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QColor &colour() const { return m_colour; }
    void setColour(const QColor &colour);
    qreal rotation() const { return m_rotation; }
    // Degrees, clockwise.
    void setRotation(qreal degrees);

    // The symbol of a document's source kind in the sidebar and the preview header.
    static QString forFileType(std::optional<Constants::TextMimeType> type);

    static void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &colour,
                      qreal rotation = 0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QColor m_colour;
    qreal m_rotation{0};
};
