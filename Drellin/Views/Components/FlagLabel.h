#pragma once

#include "Drellin/Utilities/Language.h"

#include <QLabel>

// A language's flag, drawn with the colour-emoji font. Measuring or drawing a colour-emoji glyph
// decodes its bitmap every time, and a label asks for its measures several times in a layout
// pass and draws its text on every paint. A flag looks the same wherever it stands, so its
// measures are worked out once per flag and font, from the flag's advance alone, and its picture
// drawn once per flag, font, size and pixel ratio.
class FlagLabel : public QLabel
{
public:
    FlagLabel(Constants::Language language, int size, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
