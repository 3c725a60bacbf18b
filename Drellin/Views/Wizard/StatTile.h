#pragma once

#include "Drellin/Views/Components/RoundedBox.h"

class CountLabel;
class QLabel;
class SymbolView;

// One count tile of the progress screen: a symbol, the number and its caption, tinted in the
// tile's accent colour. The number glides to each new count with the progress curve.
class StatTile : public RoundedBox
{
    Q_OBJECT

public:
    StatTile(const QString &icon, qint64 count, const QString &label, const QColor &accentColor,
             QWidget *parent = nullptr);

    const QString &icon() const;
    qint64 count() const;
    QString label() const;
    const QColor &accentColor() const { return m_accentColor; }

    void setCount(qint64 count);

private:
    SymbolView *m_icon;
    CountLabel *m_count;
    QLabel *m_label;
    QColor m_accentColor;
};
