#pragma once

#include "Drellin/Views/Components/ScaleButton.h"

#include <QPointer>
#include <QVariantAnimation>

class SymbolView;

// A small square symbol button whose background fades in while the pointer is over it (the
// chevron and remove buttons of the file rows).
class IconButton : public ScaleButton
{
    Q_OBJECT

public:
    IconButton(const QString &systemName, const QColor &iconColor, const QColor &hoverBackground,
               QWidget *parent = nullptr);

    void setSystemName(const QString &name);
    QString systemName() const;
    // Turns the symbol about its centre, in degrees clockwise.
    void setSymbolRotation(qreal degrees);
    qreal symbolRotation() const;

    // How much of the hover background shows: 0 at rest, 1 while the pointer is over the button.
    qreal hoverLevel() const { return m_hoverLevel; }
    // The fade is skipped under reduce motion unless told to play always.
    void setHoverFadeFollowsReduceMotion(bool follows) { m_fadeFollowsReduceMotion = follows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fadeHover(bool hovered);

    SymbolView *m_symbol;
    QColor m_hoverBackground;
    qreal m_hoverLevel{0};
    bool m_fadeFollowsReduceMotion{true};
    QPointer<QVariantAnimation> m_fade;
};
