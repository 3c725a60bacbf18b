#include "CoachMarkAnchorKey.h"

#include <QVariant>
#include <QWidget>

namespace CoachMarkAnchorKey {

namespace {

void collectInto(Value &value, const QWidget *widget, const QWidget *host, const QWidget *space,
                 const QWidget *skip)
{
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child == skip || child->isWindow() || !child->isVisibleTo(host))
            continue;
        const QString id = child->property(propertyName).toString();
        if (!id.isEmpty())
            value.insert(id, QRectF(child->mapTo(space->window(), QPoint(0, 0)) -
                                        space->mapTo(space->window(), QPoint(0, 0)),
                                    QSizeF(child->size())));
        collectInto(value, child, host, space, skip);
    }
}

} // namespace

Value collect(const QWidget *host, const QWidget *space, const QWidget *skip)
{
    Value value;
    if (host)
        collectInto(value, host, host, space, skip);
    return value;
}

} // namespace CoachMarkAnchorKey

void coachMarkAnchor(QWidget *widget, const QString &id)
{
    widget->setProperty(CoachMarkAnchorKey::propertyName, id);
}
