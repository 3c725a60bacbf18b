#pragma once

#include <QHash>
#include <QRectF>
#include <QString>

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
