/*
 * Answers, for one row of the export step, under which name it is shown and whether what went out
 * of it still stands. The tests build on one another: a single kind of export is compared with the
 * row's present content, one standing kind is enough to count as exported, and a complete row
 * without kept keys counts as exported whole.
 */
#include "Drellin/ViewModels/ReviewTranslationExportItem.h"

#include "Drellin/Services/ExportService.h"
#include "Drellin/Utilities/CountText.h"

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
    // Dereferences the file, so a row outside the App Store group must hold one, whereas
    // fileName() accepts null.
    return ExportService::shared().generateFileName(*m_file, m_language, runFiles);
}

QString ReviewTranslationExportItem::failedChecksText(qint64 count)
{
    return CountText::of(count, u"unit"_s) +
           (count == 1 ? u" did not pass its checks"_s : u" did not pass their checks"_s);
}

bool ReviewTranslationExportItem::isCurrent(const RowExports &exports, RowExports::Kind kind,
                                            bool fileChanged) const
{
    const std::optional<RowExports::Sent> &sent = exports.*kind;
    // Once a retranslation changes the row's content, an export sent with the former content stops
    // counting.
    return sent && sent->outcome == RowExports::Outcome::sent && sent->content == content &&
           !(kind == &RowExports::file && fileChanged);
}

bool ReviewTranslationExportItem::isExportedBy(const RowExports &exports, bool fileChanged) const
{
    return isCurrent(exports, &RowExports::file, fileChanged) ||
           isCurrent(exports, &RowExports::googleDocument) ||
           isCurrent(exports, &RowExports::appStoreConnect);
}

bool ReviewTranslationExportItem::hasKeptKeysIn(const RowExports &exports, bool fileChanged) const
{
    // isCurrent() comes first because it is true only when the optional holds a value, which the
    // dereference needs.
    return isCurrent(exports, &RowExports::file, fileChanged) && !exports.file->keptKeys.isEmpty();
}

bool ReviewTranslationExportItem::isExportedWholeBy(const RowExports &exports, bool fileChanged) const
{
    return isComplete() && !hasKeptKeysIn(exports, fileChanged) && isExportedBy(exports, fileChanged);
}
