#pragma once

#include "Drellin/Views/Components/ScaleButton.h"

#include <QFont>
#include <QMargins>

class QLabel;
class SymbolView;

// The buttons of the review screens: an optional symbol and an optional text side by side in
// one colour, padded inside the button's rounded background, pressed like every button of the
// application.
class ReviewButton : public ScaleButton
{
    Q_OBJECT

public:
    struct Content
    {
        QString symbol;
        int symbolSize{0};
        QString text;
        int textSize{0};
        QFont::Weight textWeight{QFont::Normal};
        int spacing{6};
        QMargins padding;
    };

    ReviewButton(const Content &content, const QColor &colour, const Look &look, QWidget *parent = nullptr);

    // The shown text; also the button's text() for accessibility and tests.
    void setLabelText(const QString &text);
    const QColor &colour() const { return m_colour; }
    void setColour(const QColor &colour);
    SymbolView *symbol() const { return m_symbol; }
    QLabel *label() const { return m_label; }

private:
    QColor m_colour;
    SymbolView *m_symbol{nullptr};
    QLabel *m_label{nullptr};
};
