#pragma once

class QApplication;

// Draws the whole application dark whatever the desktop theme: our own palette on the Fusion
// style, a style sheet for scroll bars and tooltips, and a font list that reaches the colour
// emoji font for language flags.
namespace AppTheme {

void apply(QApplication &app);

} // namespace AppTheme
