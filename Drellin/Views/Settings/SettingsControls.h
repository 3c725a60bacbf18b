#pragma once

#include "Drellin/Views/Components/ScaleButton.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

class QBoxLayout;
class QLabel;
class QWidget;
class RoundedBox;
class SwitchToggle;

// Building blocks the settings page and its glossary editor share.
namespace SettingsControls {

struct ButtonStyle
{
    ScaleButton::Look look;
    QColor colour{Qt::white};
    int fontSize{12};
    QFont::Weight weight{QFont::DemiBold};
    int spacing{8};
    QMargins padding{16, 10, 16, 10};
};

// A symbol and a text side by side on a rounded look, as wide as its label; named `name` so
// tests and tours find it.
ScaleButton *labelledButton(const QString &name, const QString &symbol, const QString &text,
                            const ButtonStyle &style, QWidget *parent);
// The brand-tinted glass of the page's primary buttons, at a corner radius.
ScaleButton::Look glass(qreal cornerRadius);

// The box closing a section: an info symbol and the section's note on its colour.
RoundedBox *infoBox(const QString &name, const QColor &colour, const QString &text, QWidget *parent);

// A title over a description at the left and `control` at the right.
QBoxLayout *titledRow(const QString &title, const QString &description, QWidget *control, QWidget *parent);

// A large figure over its caption; both labels are handed back to be filled.
QBoxLayout *figure(const QString &name, QLabel **number, QLabel **caption, QWidget *parent);

} // namespace SettingsControls
