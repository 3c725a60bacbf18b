#pragma once

#include "Drellin/Views/Components/RoundedBox.h"

#include <QColor>

class QVBoxLayout;
class ScaleButton;
class SymbolView;

// One section card of the settings page: a tile with the section's symbol, its title and
// subtitle above a rule, then the section's own content column. A collapsible card's header is
// a button with a chevron, and its rule and content show only while it is expanded.
class SettingsSectionCard : public RoundedBox
{
    Q_OBJECT

public:
    SettingsSectionCard(const QString &symbol, const QColor &tileColour, const QString &title,
                        const QString &subtitle, QWidget *parent = nullptr, bool collapsible = false);

    // Leading-aligned, spacing 16, padded 24.
    QVBoxLayout *content() const { return m_content; }
    // The header button of a collapsible card; none otherwise.
    ScaleButton *headerButton() const { return m_headerButton; }
    bool isExpanded() const;
    // Shows or hides the rule and the content, and turns the chevron up or down.
    void setExpanded(bool expanded);

private:
    QVBoxLayout *m_content;
    QWidget *m_body;
    ScaleButton *m_headerButton{nullptr};
    SymbolView *m_chevron{nullptr};
};
