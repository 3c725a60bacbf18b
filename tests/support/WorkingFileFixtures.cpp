/*
 * Builds a File in memory and writes a real XLIFF working file for each requested language, then
 * records its path and unit count on that File.
 */
#include "WorkingFileFixtures.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/TranslationSessionManager.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace WorkingFileFixtures {

FilePtr fileWithWorkingFile(const QString &id, qint64 units, const QString &source,
                            const QList<Constants::Language> &languages)
{
    const auto file = std::make_shared<File>(
        id + u".txt"_s, QUrl::fromLocalFile(u"/nonexistent/"_s + id + u".txt"_s), nullptr, id);
    for (const Constants::Language language : languages) {
        const QString code = Constants::rawValue(language);
        XLIFFFile element{u"doc.txt"_s, u"en-US"_s, code, {}, std::nullopt};
        // The number is filled in before the id: unit 0 of "a" goes from "Sentence %1 of %2." to
        // "Sentence 0 of a."
        for (qint64 i = 0; i < units; ++i)
            element.body.translationUnits.append(
                {u"u%1"_s.arg(i), source.arg(i).arg(id), std::nullopt, std::nullopt});
        const QString path =
            TranslationSessionManager::shared().xliffDirectory() + u'/' + id + u'_' + code + u".xliff"_s;
        QFile out(path);
        // A failure gives up with a null pointer, and working files already written for earlier
        // languages stay on disk.
        if (!out.open(QIODevice::WriteOnly) || out.write(XLIFFDocument({element}).xmlData()) < 0)
            return nullptr;
        file->xliffPaths().insert(language, QUrl::fromLocalFile(path));
        file->xliffUnitCounts().insert(language, int(units));
    }
    return file;
}

} // namespace WorkingFileFixtures
