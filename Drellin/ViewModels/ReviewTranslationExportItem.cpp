#include "Drellin/ViewModels/ReviewTranslationExportItem.h"

#include "Drellin/Services/ExportService.h"

using namespace Qt::StringLiterals;

ReviewTranslationExportItem::ReviewTranslationExportItem(QString id, FilePtr file,
                                                         Constants::Language language, qint64 unitCount,
                                                         std::optional<QList<FilePtr>> ascFiles)
    : ascFiles(std::move(ascFiles))
    , m_id(std::move(id))
    , m_file(std::move(file))
    , m_language(language)
    , m_unitCount(unitCount)
{}

QString ReviewTranslationExportItem::displayName() const
{
    if (isASCGroup())
        return u"App Store Metadata"_s;
    return ExportService::shared().generateFileName(*m_file, m_language, runFiles);
}
