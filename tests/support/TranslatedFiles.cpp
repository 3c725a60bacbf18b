/*
 * Builds the state a translation run leaves behind: a source on disk, a working XLIFF file with
 * its targets filled, and the path to it recorded in the File. source() or appStoreField() makes
 * the File, and translate() then needs its type, URL and id. Calling translate() once per language
 * gives one File several working files.
 */
#include "TranslatedFiles.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/AppStoreConnectXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

using Constants::Language;
using Constants::TextMimeType;

namespace TranslatedFiles {

FilePtr source(const QString &folder, const QString &name, const QByteArray &content,
               std::optional<TextMimeType> type)
{
    // Each source in a folder of its own, so that two files may carry the same name.
    const QString own = QStringLiteral("sources/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir(folder).mkpath(own);
    // The display name may hold slashes, which would mean folders here: "a/b.json" is stored as
    // "a_b.json", while the File keeps "a/b.json".
    const QString path = QDir(folder).filePath(own + u'/' + QString(name).replace(u'/', u'_'));
    FileAccess::writeAtomically(path, content);
    auto file = std::make_shared<File>(name, QUrl::fromLocalFile(path));
    file->setType(type);
    return file;
}

void translate(const FilePtr &file, const QString &folder, Language language, const Translate &translate)
{
    // The id and the language in the name keep working files apart in the shared folder.
    const QString working =
        QDir(folder).filePath(file->id() + u'_' + Constants::rawValue(language) + QStringLiteral(".xliff"));
    // App Store fields get their converter directly; other kinds go through the factory, which
    // also takes the file's configuration.
    const std::shared_ptr<XLIFFStrategy> strategy =
        file->type() == TextMimeType::appStoreConnect
            ? std::make_shared<AppStoreConnectXLIFFStrategy>()
            : XLIFFStrategyFactory::strategy(file->type(), file->configuration());
    // The converter writes the working file first, with en-US as the source language, and it is
    // then read back to fill in the targets.
    strategy->writeXLIFF(file->url(), QUrl::fromLocalFile(working), Language::enUS, language, std::nullopt);
    XLIFFDocument document(FileAccess::readAll(working));
    // Both loops go by reference so that the targets land in the document written below. The
    // translate called inside is the callback parameter, which hides this function's name.
    for (XLIFFFile &xliff : document.files) {
        for (XLIFFTranslationUnit &unit : xliff.body.translationUnits)
            unit.target = translate(unit.source);
    }
    FileAccess::writeAtomically(working, document.xmlData());
    // Recorded only after the translated text has replaced the converter's output.
    file->xliffPaths().insert(language, QUrl::fromLocalFile(working));
}

FilePtr appStoreField(const QString &folder, const QString &field, const QString &text)
{
    const QJsonObject object{{QStringLiteral("field"), field}, {QStringLiteral("text"), text}};
    return source(folder, field + QStringLiteral(".json"), QJsonDocument(object).toJson(),
                  TextMimeType::appStoreConnect);
}

} // namespace TranslatedFiles
