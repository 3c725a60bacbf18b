#pragma once

#include "Drellin/Views/Components/IconButton.h"
#include "Drellin/Views/Components/ScaleButton.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

class RoundedBox;
class SymbolView;

// Shows a text bubble above a widget while the pointer rests on it, with the shared tooltip
// timing: 0.5 s, or at once within 0.4 s of the last tooltip's hide.
class TooltipHoverView : public QObject
{
    Q_OBJECT

public:
    TooltipHoverView(QWidget *content, const QString &tooltip);

    bool isShowingTooltip() const { return m_bubble && m_bubble->isVisible(); }
    QLabel *bubble() const { return m_bubble; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();
    void hide();

    QWidget *m_content;
    QString m_tooltip;
    QTimer m_hoverTask;
    QPointer<QLabel> m_bubble;
};

// A large card with an icon tile, a small label, a name and a description (the sources of the
// intake screen). While loading it shows a spinner and ignores clicks.
class SourceCard : public ScaleButton
{
    Q_OBJECT

public:
    SourceCard(const QString &workspace, const QString &name, const QString &description, const QString &icon,
               bool isLoading, QWidget *parent = nullptr);

private:
    void applyHover(bool hovered);

    RoundedBox *m_tile;
    SymbolView *m_icon;
};
