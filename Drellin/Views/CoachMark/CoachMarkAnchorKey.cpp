/*
 * Gathers the marked elements under a host by walking its tree of children. A whole widget is
 * marked by a property, a part of one by a child object whose callback is asked during the walk,
 * so one pass finds both. Nothing is cached: collect() reads the visibility and geometry of that
 * moment.
 */
#include "CoachMarkAnchorKey.h"

#include <QVariant>
#include <QWidget>

namespace {

// The mark of a part of its parent widget.
class CoachMarkArea : public QObject
{
public:
    CoachMarkArea(QString id, std::function<std::optional<QRect>()> area, QWidget *widget)
        : QObject(widget)
        , m_id(std::move(id))
        , m_area(std::move(area))
    {}

    const QString &id() const { return m_id; }
    std::optional<QRect> area() const { return m_area(); }

private:
    QString m_id;
    std::function<std::optional<QRect>()> m_area;
};

} // namespace

namespace CoachMarkAnchorKey {

namespace {

// `rect` in the coordinates of `widget`, moved into those of `space`.
QRectF inSpace(const QWidget *widget, const QRect &rect, const QWidget *space)
{
    // Both offsets are taken in the window of `space`, so `widget` must lie in that window too. A
    // left edge at 300 there becomes 250 when `space` starts at 50.
    const QWidget *window = space->window();
    return QRectF(rect.translated(widget->mapTo(window, QPoint(0, 0)) - space->mapTo(window, QPoint(0, 0))));
}

void collectInto(Value &value, const QWidget *widget, const QWidget *host, const QWidget *space,
                 const QWidget *skip)
{
    for (QObject *object : widget->children()) {
        // CoachMarkArea has no Q_OBJECT macro, hence dynamic_cast.
        if (auto *mark = dynamic_cast<CoachMarkArea *>(object)) {
            if (const std::optional<QRect> area = mark->area())
                value.insert(mark->id(), inSpace(widget, *area, space));
            continue;
        }
        auto *child = qobject_cast<QWidget *>(object);
        // Visibility is asked relative to the host, so marks are found even while the host itself
        // is hidden.
        if (!child || child == skip || child->isWindow() || !child->isVisibleTo(host))
            continue;
        const QString id = child->property(propertyName).toString();
        if (!id.isEmpty())
            value.insert(id, inSpace(child, child->rect(), space));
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

void coachMarkAnchor(QWidget *widget, const QString &id, std::function<std::optional<QRect>()> area)
{
    new CoachMarkArea(id, std::move(area), widget);
}
