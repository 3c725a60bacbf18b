/*
 * Sets the style, palette, font and style sheet on the application object, so they hold for all
 * its widgets. The brand colour goes in by two routes, as a palette colour and as text put in
 * place of %1 in the style sheet. LirnApplication::run() calls this after the instance check and
 * before it makes the main window, so the boxes shown during that check appear without this look.
 */
#include "AppTheme.h"

#include "Drellin/Utilities/BrandColors.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

using namespace BrandColors;

namespace AppTheme {

void apply(QApplication &app)
{
    // The application takes ownership of the style object, so nothing here deletes it.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, grey(0.11));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, grey(0.13));
    palette.setColor(QPalette::AlternateBase, grey(0.15));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, white(0.4));
    palette.setColor(QPalette::Button, grey(0.17));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, grey(0.05));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Highlight, brandPrimary());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, brandPrimary());
    // The setColor calls above name no group and so fill the active, inactive and disabled groups
    // alike. These three must follow them: placed earlier, they would be overwritten with plain
    // white.
    palette.setColor(QPalette::Disabled, QPalette::Text, white(0.35));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, white(0.35));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, white(0.35));
    app.setPalette(palette);

    QFont font = app.font();
    // The family the application already had stays first; the others are asked for characters it
    // lacks, such as Chinese ones or emoji.
    QStringList families{font.family(), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC"),
                         QStringLiteral("Noto Color Emoji")};
    font.setFamilies(families);
    // A pixel size replaces whatever point size the font came with.
    font.setPixelSize(13);
    app.setFont(font);

    // Tab and Shift-Tab go from control to control in every text the user types into, as in the
    // rest of the window: no text of the application is one a tab is typed into.
    app.setStyleSheet(
        QStringLiteral(
            "QTextEdit, QPlainTextEdit { qproperty-tabChangesFocus: true; }"
            "QScrollArea { background: transparent; }"
            "QScrollArea > QWidget > QWidget { background: transparent; }"
            "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
            "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 3px; min-height: "
            "32px; }"
            "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
            "QScrollBar::handle:horizontal { background: rgba(255,255,255,60); border-radius: 3px; "
            "min-width: 32px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
            "QToolTip { color: white; background: rgba(0,0,0,217); border: none; padding: 6px 10px; }"
            "QMenuBar { background: #1c1c1c; color: white; }"
            "QMenu { background: #262626; color: white; }"
            "QMenu::item:selected { background: %1; }"
            "QMenu::item:disabled { color: rgba(255,255,255,90); }")
            .arg(brandPrimary().name()));
}

} // namespace AppTheme
