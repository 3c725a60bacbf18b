#pragma once

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSize>

// A picture of `size` at `ratio`, drawn by `draw` the first time and kept in `pictures` under
// `key`; a few dozen are kept at most.
template <typename Key, typename Draw>
QPixmap keptPicture(QHash<Key, QPixmap> &pictures, const Key &key, const QSize &size, qreal ratio, Draw draw)
{
    const auto found = pictures.constFind(key);
    if (found != pictures.cend())
        return *found;
    if (pictures.size() >= 64)
        pictures.clear();
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw(painter);
    painter.end();
    pictures.insert(key, picture);
    return picture;
}
