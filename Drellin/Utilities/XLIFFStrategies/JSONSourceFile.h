#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <optional>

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

// A member of the given type; a member of another type counts as absent.
std::optional<QJsonObject> objectMember(const QJsonObject &object, const QString &name);
std::optional<QJsonArray> arrayMember(const QJsonObject &object, const QString &name);

// Parsed documents with the text locations a conversion found in them, shared by every
// conversion of one kind so that a document converted for several languages is parsed once. Only
// the few documents used last are kept: a long session converts many, and each may be large. The
// lock is held only while looking up or storing.
template <typename Location> class DocumentCache
{
public:
    struct Entry
    {
        QJsonObject json;
        QList<Location> locations;
    };

    static constexpr qsizetype capacity = 4;

    std::optional<Entry> find(const QString &key)
    {
        QMutexLocker locker(&m_lock);
        const auto hit = m_entries.constFind(key);
        if (hit == m_entries.cend())
            return std::nullopt;
        m_recentlyUsed.removeOne(key);
        m_recentlyUsed.append(key);
        return *hit;
    }

    void insert(const QString &key, Entry entry)
    {
        QMutexLocker locker(&m_lock);
        m_recentlyUsed.removeOne(key);
        m_recentlyUsed.append(key);
        m_entries.insert(key, std::move(entry));
        while (m_recentlyUsed.size() > capacity)
            m_entries.remove(m_recentlyUsed.takeFirst());
    }

private:
    QMutex m_lock;
    QHash<QString, Entry> m_entries;
    QStringList m_recentlyUsed; // least recently used first
};

} // namespace JSONSourceFile
