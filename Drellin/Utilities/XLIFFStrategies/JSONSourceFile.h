#pragma once

#include <QJsonObject>
#include <QString>

// Reading of the JSON sources of the catalogue, Google Docs and App Store field conversions.
namespace JSONSourceFile {

// Reads and parses the file at `path`, whose top level must be an object. A file that cannot be
// read, is not valid UTF-8 JSON or holds another top level throws an error naming the file, so an
// unusable source never looks like an empty document.
QJsonObject readObject(const QString &path);

// Throws the error for a source whose content is JSON but not of the form the conversion needs.
[[noreturn]] void throwInvalidContent(const QString &path, const QString &detail);

// The key of a parsed document in a conversion cache: the path, the modification time and the
// source language, since what a conversion extracts depends on all three.
QString cacheKey(const QString &path, const QString &sourceLanguageCode);

// The skeleton's file name as a working file refers to it: the file id, then "." and the source's
// extension when it has one.
QString skeletonReference(const QString &fileId, const QString &sourcePath);

} // namespace JSONSourceFile
