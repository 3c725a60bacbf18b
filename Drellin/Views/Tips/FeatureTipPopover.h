#pragma once

#include "Drellin/Utilities/FeatureTip.h"

#include <QWidget>

// The little window of a feature tip: the tip's symbol, its title and message and, for tips
// with a documentation page, a "Learn more" link, in a bubble 280 points wide whose arrow sits
// on the given edge and points at the control. It lives in the control's window, above
// everything else there.
class FeatureTipPopover : public QWidget
{
    Q_OBJECT

public:
    static constexpr int contentWidth = 280;
    static constexpr int arrowSize = 8;

    FeatureTipPopover(const FeatureTip &tip, Qt::Edge arrowEdge, QWidget *window);

    Qt::Edge arrowEdge() const { return m_arrowEdge; }
    // Places the bubble on the far side of its arrow edge from the control, or on the other
    // side when the window has no room there, and shows it.
    void showFor(const QWidget *control);

Q_SIGNALS:
    void pointerEntered();
    void pointerLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setArrowEdge(Qt::Edge edge);

    Qt::Edge m_arrowEdge;
    // Where along its edge the arrow points, from the bubble's left or top.
    qreal m_arrowOffset{0};
};
