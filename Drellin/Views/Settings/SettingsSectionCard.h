#pragma once

#include "Drellin/Views/Components/RoundedBox.h"

#include <QColor>

class QVBoxLayout;

// One section card of the settings page: a tile with the section's symbol, its title and
// subtitle above a rule, then the section's own content column.
class SettingsSectionCard : public RoundedBox
{
    Q_OBJECT

public:
    SettingsSectionCard(const QString &symbol, const QColor &tileColour, const QString &title,
                        const QString &subtitle, QWidget *parent = nullptr);

    // Leading-aligned, spacing 16, padded 24.
    QVBoxLayout *content() const { return m_content; }

private:
    QVBoxLayout *m_content;
};
