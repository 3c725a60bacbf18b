/*
 * Builds the tinted card with an icon, upload instructions and a line telling how many files are
 * ready. The constructor lays everything out once; from then on setFilesCount is what changes the
 * ready line, with readyText supplying the words.
 */
#include "GuidanceCard.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace BrandColors;

GuidanceCard::GuidanceCard(int filesCount, QWidget *parent)
    : RoundedBox(withAlpha(brandPrimary(), 0.1), withAlpha(brandPrimary(), 0.3), 16, parent)
{
    setObjectName(QStringLiteral("guidanceCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(16);

    auto *tile = new RoundedBox(brandPrimary(), Qt::transparent, 12, this);
    tile->setFixedSize(40, 40);
    centredSymbol(tile, QStringLiteral("square.and.arrow.down"), Qt::white, 20);
    row->addWidget(tile, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(
        Theme::label(QStringLiteral("Upload your text files"), 16, QFont::Medium, Qt::white, this));
    texts->addWidget(
        Theme::label(QStringLiteral("Add one or more .txt files to translate. Files are read on this "
                                    "computer and their text is sent to OpenAI for translation."),
                     14, QFont::Normal, white(0.6), this, true));
    m_readyLine = new QWidget(this);
    auto *ready = new QHBoxLayout(m_readyLine);
    ready->setContentsMargins(0, 6, 0, 0);
    ready->setSpacing(8);
    ready->addWidget(new SymbolView(QStringLiteral("sparkles"), brandPrimary(), 14, m_readyLine));
    m_readyLabel = Theme::label(QString(), 13, QFont::Normal, brandPrimary(), m_readyLine);
    m_readyLabel->setObjectName(QStringLiteral("readyLine"));
    ready->addWidget(m_readyLabel);
    ready->addStretch(1);
    texts->addWidget(m_readyLine);
    row->addLayout(texts, 1);

    // No real count is -1, so the call below passes the equality check even for 0. With the
    // header's initial 0 it would return early and leave the line's icon on view without files.
    m_filesCount = -1;
    setFilesCount(filesCount);
}

void GuidanceCard::setFilesCount(int count)
{
    if (m_filesCount == count)
        return;
    m_filesCount = count;
    // Hides the whole line, so the icon and the top margin go with the text.
    m_readyLine->setVisible(count >= 1);
    m_readyLabel->setText(count >= 1 ? readyText(count) : QString());
}

// Gives "1 file ready" for 1 and "3 files ready" for 3, each followed by the hint; setFilesCount
// does not ask for a count below one.
QString GuidanceCard::readyText(int filesCount)
{
    return QString::number(filesCount) +
           (filesCount == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) +
           QStringLiteral(" ready • Click any file to configure translation settings");
}
