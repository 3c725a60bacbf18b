#pragma once

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// Shared by the tests of the JSON-based conversions: fixtures, working files and skeletons.
namespace JSONFormatsTestSupport {

inline QString fixture(const QString &name)
{
    return TestEnvironment::fixture(QStringLiteral("jsonformats/") + name);
}

// Copies a fixture into `dir` so the test may touch it without changing the repository.
inline QString copyFixture(const QTemporaryDir &dir, const QString &name, const QString &as = {})
{
    const QString target = dir.filePath(as.isEmpty() ? name : as);
    QFile::remove(target);
    if (!QFile::copy(fixture(name), target))
        qFatal("cannot copy fixture %s", qPrintable(name));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// A working file named as the application names them: file id, "_", language code, ".xliff".
inline QString workingFile(const QTemporaryDir &dir, const QString &fileId, Constants::Language language)
{
    return dir.filePath(fileId + u'_' + Constants::rawValue(language) + QStringLiteral(".xliff"));
}

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

inline XLIFFFile readWorkingFile(const QString &path)
{
    const XLIFFDocument document(FileAccess::readAll(path));
    if (document.files.size() != 1)
        qFatal("working file %s holds %d file elements", qPrintable(path), int(document.files.size()));
    return document.files.first();
}

// Rewrites a working file with the given targets (by unit id); other units keep theirs.
inline void setTargets(const QString &path, const QHash<QString, QString> &targets)
{
    XLIFFDocument document(FileAccess::readAll(path));
    for (XLIFFTranslationUnit &unit : document.files[0].body.translationUnits) {
        if (targets.contains(unit.id))
            unit.target = targets.value(unit.id);
    }
    FileAccess::writeAtomically(path, document.xmlData());
}

inline void setTargetsToSources(const QString &path)
{
    XLIFFDocument document(FileAccess::readAll(path));
    for (XLIFFTranslationUnit &unit : document.files[0].body.translationUnits)
        unit.target = unit.source;
    FileAccess::writeAtomically(path, document.xmlData());
}

inline QStringList skeletonFiles(const QString &fileId)
{
    const QDir folder(SkeletonService::shared().skeletonsDirectory().toLocalFile());
    return folder.entryList({fileId + QStringLiteral("*")}, QDir::Files, QDir::Name);
}

inline QJsonObject parseObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("not a JSON object: %s", bytes.left(200).constData());
    return document.object();
}

// The catalogue without the given language's localizations (and without a localizations member
// that only held that language).
inline QJsonObject withoutLanguage(QJsonObject catalogue, const QString &code)
{
    QJsonObject strings = catalogue.value(QStringLiteral("strings")).toObject();
    for (auto it = strings.begin(); it != strings.end(); ++it) {
        QJsonObject entry = it->toObject();
        QJsonObject localizations = entry.value(QStringLiteral("localizations")).toObject();
        if (!localizations.contains(code))
            continue;
        localizations.remove(code);
        if (localizations.isEmpty())
            entry.remove(QStringLiteral("localizations"));
        else
            entry.insert(QStringLiteral("localizations"), localizations);
        *it = entry;
    }
    catalogue.insert(QStringLiteral("strings"), strings);
    return catalogue;
}

} // namespace JSONFormatsTestSupport
