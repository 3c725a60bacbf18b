#pragma once

#include <QLabel>
#include <QPointer>

class QVariantAnimation;

// A number shown as text that glides to each new value with the progress curve, whatever the
// reduce-motion setting: the counters and the percentage of the progress screen.
class CountLabel : public QLabel
{
    Q_OBJECT

public:
    CountLabel(const QFont &font, const QColor &colour, const QString &suffix = QString(),
               QWidget *parent = nullptr);

    // The value the label is moving to (or shows, once the glide has ended).
    qint64 value() const { return m_target; }
    void setValue(qint64 value);

private:
    void display(qint64 value);

    QString m_suffix;
    qint64 m_target{0};
    qint64 m_shown{0};
    QPointer<QVariantAnimation> m_animation;
};
