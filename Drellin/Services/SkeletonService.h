#pragma once

#include "Drellin/Models/ManifestEntry.h"
#include "Drellin/Models/TextRangeMapping.h"
#include "Drellin/Models/XLIFFTranslationUnit.h"
#include "Drellin/Services/SkeletonReconstructors/JSONSkeletonReconstructor.h"
#include "Drellin/Utilities/Constants.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Keeps what is needed to rebuild a translated document: skeleton texts, copies of JSON sources
// and manifests, all in the "skeletons" folder of the application's data and all named after the
// source file's id. Every name handled here must be one plain file name: a name with a folder
// separator, ".", ".." or an empty name is refused with SkeletonError::invalidName, so the
// service never touches anything outside its folder. Files are written aside and renamed into
// place, so a stored skeleton is only replaced once its successor is complete.
class SkeletonService
{
public:
    static SkeletonService &shared();
    virtual ~SkeletonService();

    // Created on first access; assigning another folder is meant for tests.
    virtual QUrl skeletonsDirectory();
    virtual void setSkeletonsDirectory(const QUrl &directory);

    virtual QUrl storeSkeletonFile(const QUrl &sourceURL, const QString &fileId);
    virtual QUrl storeSkeletonContent(const QString &content, const QString &fileId,
                                      const QString &extension);
    virtual QUrl storeManifest(const QString &fileId, const QList<ManifestEntry> &entries);

    virtual QUrl resolveSkeletonURL(const QString &href);
    virtual std::optional<QUrl> manifestURL(const QString &fileId);
    virtual QList<ManifestEntry> loadManifest(const QUrl &url);

    // A preview text with one range per unit; `useSource` shows the sources, else the
    // translations (sources where a unit has none).
    virtual TextRangeMapping reconstruct(const QUrl &skeletonURL, const std::optional<QUrl> &manifestURL,
                                         std::optional<Constants::TextMimeType> fileType,
                                         const QList<XLIFFTranslationUnit> &units, bool useSource);
    // The bytes of the translated output document.
    virtual QByteArray reconstructForExport(const QUrl &skeletonURL, const std::optional<QUrl> &manifestURL,
                                            std::optional<Constants::TextMimeType> fileType,
                                            const QList<XLIFFTranslationUnit> &units,
                                            const QString &targetLanguage, const QString &sourceLanguage);

    // A string catalogue rebuilt from its stored copy, with the keys it left as they were.
    virtual JSONSkeletonReconstructor::XcStringsRebuild
    reconstructXcStringsForExport(const QUrl &skeletonURL, const QList<XLIFFTranslationUnit> &units,
                                  const QString &targetLanguage, const QString &sourceLanguage);

    // Removes every file of the file id (F, F.txt, F.manifest.json, ...); never fails, and an
    // empty or invalid id removes nothing.
    virtual void deleteSkeletonFiles(const QString &fileId);
    virtual void cleanupAllSkeletons();

    // The file id of a working file named file id + "_" + language + ".xliff".
    static QString extractFileId(const QUrl &url);
    // True when `name` is one plain file name inside a folder.
    static bool isPlainFileName(const QString &name);

protected:
    SkeletonService() = default;

private:
    QString pathFor(const QString &name);
    QString nameFor(const QString &fileId, const QString &extension) const;

    std::optional<QString> m_skeletonsDirectory;
};
