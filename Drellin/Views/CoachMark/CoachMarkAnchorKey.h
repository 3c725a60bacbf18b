#pragma once

#include <QHash>
#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The contract between the screens and the guided tours: a screen marks the element a tour
// step points at with coachMarkAnchor(), and a tour's host collects the marks of everything
// shown inside it as one table from anchor id to the element's rectangle. Marking changes
// nothing in the element's look or layout.
namespace CoachMarkAnchorKey {

// The widget property that carries a mark.
inline constexpr char propertyName[] = "coachMarkAnchor";

using Value = QHash<QString, QRectF>;

// The marked widgets shown inside `host` (hidden ones and those under `skip` left out), as
// rectangles in `space`'s coordinates. Where two widgets carry one id, the one that comes
// later in the host's tree wins.
Value collect(const QWidget *host, const QWidget *space, const QWidget *skip = nullptr);

} // namespace CoachMarkAnchorKey

void coachMarkAnchor(QWidget *widget, const QString &id);
// Marks a part of a widget that is no widget of its own (a row a list draws): `area` gives its
// rectangle in the widget's coordinates each time the marks are collected, or none while the
// part is not shown. The mark lives as long as the widget.
void coachMarkAnchor(QWidget *widget, const QString &id, std::function<std::optional<QRect>()> area);
