#pragma once

#include "Drellin/Utilities/Model.h"
#include "Drellin/Views/Components/ScaleButton.h"

class SymbolView;

// One selectable row of the model catalogue: name, description, an optional "Recommended"
// badge, a check mark when chosen, and five dots each for speed, intelligence and cost.
// Clicking it asks for the model to be chosen; the page decides what is selected.
class ModelCard : public ScaleButton
{
    Q_OBJECT

public:
    ModelCard(const Model &model, bool isSelected, bool isRecommended, QWidget *parent = nullptr);

    const Model &model() const { return m_model; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    // How many of a stat group's five dots are filled: "speed", "intelligence" or "cost".
    int filledDots(const QString &group) const;

private:
    Model m_model;
    bool m_isSelected{false};
    SymbolView *m_check{nullptr};
};
