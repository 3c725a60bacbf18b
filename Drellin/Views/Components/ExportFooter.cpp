/*
 * Stacks a thin rule over a bar whose row runs from leading widgets through a stretch to the
 * export button. The stretch takes the spare width, which keeps the button at the trailing end. A
 * click runs the callback given at construction, if there is one.
 */
#include "ExportFooter.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Components/Glass.h"
#include "Drellin/Views/Components/ReviewButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace BrandColors;
using namespace Qt::StringLiterals;

ExportFooter::ExportFooter(int horizontalPadding, std::function<void()> onExport, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ColourFill::rule(white(0.1), Qt::Horizontal, this));

    auto *bar = new ColourFill(grey(0.11, 0.95), this);
    m_row = new QHBoxLayout(bar);
    m_row->setContentsMargins(horizontalPadding, 16, horizontalPadding, 16);
    m_row->setSpacing(12);
    m_row->addStretch(1);
    auto *button = new ReviewButton(
        {u"square.and.arrow.up"_s, 14, u"Export Translations"_s, 14, QFont::DemiBold, 8, {32, 12, 32, 12}},
        Qt::white, Glass::buttonLook(Glass::Kind::regular, 12, brandPrimary()), bar);
    button->setObjectName(u"exportTranslationsButton"_s);
    connect(button, &QAbstractButton::clicked, this, [onExport = std::move(onExport)] {
        if (onExport)
            onExport();
    });
    m_export = button;
    m_row->addWidget(button);
    column->addWidget(bar);
}

void ExportFooter::addLeading(QWidget *widget)
{
    widget->setParent(m_row->parentWidget());
    // The count doubles as the stretch's index: the first widget goes in at 0, the second at 1,
    // and each insertion pushes the stretch and the button along.
    m_row->insertWidget(m_leadingCount++, widget);
}
