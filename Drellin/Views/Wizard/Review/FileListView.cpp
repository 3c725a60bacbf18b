/*
 * Stacks one FileCard per file in a scroll area, over a footer that stays in place while the cards
 * scroll. A click runs from the card through its lambda to the caller's callback, with the file as
 * argument; the footer's export takes the same kind of path. The cards are built once in the
 * constructor, so another list of files needs a new view.
 */
#include "FileListView.h"

#include "Drellin/Views/Components/ExportFooter.h"
#include "Drellin/Views/Wizard/Review/FileCard.h"

#include <QScrollArea>
#include <QVBoxLayout>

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
    // Each lambda holds its own copy of the pointer, so a later click does not depend on the loop
    // variable.
    for (const FilePtr &file : std::as_const(m_files)) {
        cards->addWidget(new FileCard(
            file, m_selectedLanguages,
            [this, file] {
                if (m_onSelectFile)
                    m_onSelectFile(file);
            },
            list));
    }
    // Takes the spare height, so a few cards stay together at the top.
    cards->addStretch(1);
    // The scroll area takes ownership of the parentless list here, and QScrollArea wants the
    // list's layout in place before this call.
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    column->addWidget(footerSection());
}

QWidget *FileListView::footerSection()
{
    auto *footer = new ExportFooter(24, [this] {
        if (m_onExport)
            m_onExport();
    }, this);
    footer->setObjectName(u"fileListFooter"_s);
    return footer;
}
