#include "FlagLabel.h"

#include "Drellin/Views/Components/KeptPicture.h"
#include "Drellin/Views/Components/Theme.h"

#include <QFontMetricsF>
#include <QStringBuilder>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>

FlagLabel::FlagLabel(Constants::Language language, int size, QWidget *parent)
    : QLabel(parent)
{
    QFont emoji = Theme::font(size);
    emoji.setFamilies({QStringLiteral("Noto Color Emoji"), emoji.family()});
    setFont(emoji);
    setStyleSheet(QStringLiteral("background: transparent;"));
    setText(Constants::flagEmoji(language));
}

QSize FlagLabel::sizeHint() const
{
    // What a label without margin or indent asks for one line of text: its advance and the
    // font's height, rounded up. A label's own measure lays the text out and takes the glyphs'
    // bounds, decoding each glyph's bitmap several times over.
    static QHash<QString, QSize> known;
    const QString key = text() % u'|' % font().key();
    auto found = known.constFind(key);
    if (found == known.cend()) {
        const QFontMetricsF metrics(font());
        found = known.insert(key, QSize(qCeil(metrics.horizontalAdvance(text())), qCeil(metrics.height())));
    }
    return *found;
}

QSize FlagLabel::minimumSizeHint() const
{
    return sizeHint();
}

void FlagLabel::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const QString key = text() % u'|' % font().key() % u'|' % QString::number(width()) % u'x' %
                        QString::number(height()) % u'@' % QString::number(ratio);
    static QHash<QString, QPixmap> pictures;
    const QPixmap picture = keptPicture(pictures, key, size(), ratio, [this](QPainter &painter) {
        // The text as a label without frame, margin or indent draws it.
        painter.setFont(font());
        QStyleOption option;
        option.initFrom(this);
        const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        const int flags =
            int(QStyle::visualAlignment(direction, alignment())) |
            (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
        style()->drawItemText(&painter, contentsRect(), flags, option.palette, isEnabled(), text(),
                              foregroundRole());
    });
    QPainter(this).drawPixmap(0, 0, picture);
}
