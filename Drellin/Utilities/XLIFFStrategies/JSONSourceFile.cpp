/*
 * Helpers for conversions that start from a JSON file: strict reading at the top level, lenient
 * access below it. A file that cannot serve as a source ends in an exception, while a member that
 * is missing or of the wrong type comes back as nullopt for the caller to skip. The remaining
 * functions build the strings that identify a cached document and a stored skeleton.
 */
#include "JSONSourceFile.h"

#include "Drellin/Services/XLIFFServiceError.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

namespace JSONSourceFile {

QJsonObject readObject(const QString &path)
{
    const QByteArray bytes = FileAccess::readAll(path, FileAccess::documentLimit);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const QString name = QFileInfo(path).fileName();
        // Empty input is also a parse error, but a byte position would tell the user nothing, so
        // it gets its own wording.
        const QString detail =
            bytes.isEmpty()
                ? QStringLiteral("the file is empty")
                : QStringLiteral("%1 at byte %2").arg(parseError.errorString()).arg(parseError.offset);
        // The two-argument arg() fills both places in one pass, so a "%2" inside a file name is
        // left as it is.
        throw XLIFFServiceError::invalidFormat(
            QStringLiteral("\u201C%1\u201D is not valid JSON: %2.").arg(name, detail));
    }
    if (!document.isObject())
        throwInvalidContent(path, QStringLiteral("its top level is not a JSON object"));
    return document.object();
}

void throwInvalidContent(const QString &path, const QString &detail)
{
    throw XLIFFServiceError::invalidFormat(
        QStringLiteral("\u201C%1\u201D is not valid JSON for this kind of file: %2.")
            .arg(QFileInfo(path).fileName(), detail));
}

QString cacheKey(const QString &path, const QString &sourceLanguageCode)
{
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    // Milliseconds survive as decimals: 1700000000123 becomes "1700000000.123" in the key. A file
    // without a valid modification time gets 0. Editing the file changes the key, so the entry
    // parsed earlier is no longer found.
    const double seconds = modified.isValid() ? modified.toMSecsSinceEpoch() / 1000.0 : 0.0;
    return path + u'-' + QString::number(seconds, 'f', QLocale::FloatingPointShortest) + u'-' +
           sourceLanguageCode;
}

std::optional<QJsonObject> objectMember(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QJsonArray> arrayMember(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    if (!value.isArray())
        return std::nullopt;
    return value.toArray();
}

QString skeletonReference(const QString &fileId, const QString &sourcePath)
{
    const QString extension = QFileInfo(sourcePath).suffix();
    // Only the last suffix is used: id "abc" with source "notes.v2.json" gives "abc.json".
    return extension.isEmpty() ? fileId : fileId + u'.' + extension;
}

} // namespace JSONSourceFile
