#include "UnreadableFilesNotice.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace BrandColors;

UnreadableFilesNotice::UnreadableFilesNotice(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("unreadableFilesNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto *symbolColumn = new QVBoxLayout;
    symbolColumn->setContentsMargins(0, 1, 0, 0);
    symbolColumn->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), orange(), 11, this));
    symbolColumn->addStretch(1);
    row->addLayout(symbolColumn);
    m_text = Theme::label(QString(), 11, QFont::Medium, white(0.8), this);
    m_text->setObjectName(QStringLiteral("unreadableFilesText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_text, 1);
    hide();
}

void UnreadableFilesNotice::setFiles(const QList<ReviewUnitLoader::UnreadableFile> &files)
{
    QStringList lines;
    for (const ReviewUnitLoader::UnreadableFile &file : files)
        lines.append(file.message());
    m_text->setText(lines.join(u'\n'));
    setVisible(!files.isEmpty());
}

QString UnreadableFilesNotice::text() const
{
    return isHidden() ? QString() : m_text->text();
}
