#include "FileListView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/Glass.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Wizard/Review/FileCard.h"
#include "Drellin/Views/Components/ReviewButton.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace BrandColors;
using namespace Qt::StringLiterals;

FileListView::FileListView(QList<FilePtr> files, QSet<Constants::Language> selectedLanguages,
                           std::function<void(const FilePtr &)> onSelectFile, std::function<void()> onExport,
                           QWidget *parent)
    : QWidget(parent)
    , m_files(std::move(files))
    , m_selectedLanguages(std::move(selectedLanguages))
    , m_onSelectFile(std::move(onSelectFile))
    , m_onExport(std::move(onExport))
{
    setObjectName(u"fileListScreen"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"fileListScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(24, 24, 24, 24);
    cards->setSpacing(12);
    for (const FilePtr &file : std::as_const(m_files)) {
        cards->addWidget(new FileCard(
            file, m_selectedLanguages,
            [this, file] {
                if (m_onSelectFile)
                    m_onSelectFile(file);
            },
            list));
    }
    cards->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    column->addWidget(footerSection());
}

QWidget *FileListView::footerSection()
{
    auto *footer = new QWidget(this);
    footer->setObjectName(u"fileListFooter"_s);
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ColourFill::rule(white(0.1), Qt::Horizontal, footer));

    auto *bar = new ColourFill(grey(0.11, 0.95), footer);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 16, 24, 16);
    row->addStretch(1);
    auto *exportButton = new ReviewButton(
        {u"square.and.arrow.up"_s, 14, u"Export Translations"_s, 14, QFont::DemiBold, 8, {32, 12, 32, 12}},
        Qt::white, Glass::buttonLook(Glass::Kind::regular, 12, brandPrimary()), bar);
    exportButton->setObjectName(u"exportTranslationsButton"_s);
    connect(exportButton, &QAbstractButton::clicked, this, [this] {
        if (m_onExport)
            m_onExport();
    });
    row->addWidget(exportButton);
    column->addWidget(bar);
    return footer;
}
