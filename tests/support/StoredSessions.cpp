/*
 * Places a session on disk as compact JSON, bypassing the store, which only supplies the folder
 * and the spelling of the id in the file name.
 */
#include "StoredSessions.h"

#include "Drellin/Services/TranslationSessionManager.h"
#include "Platform/JSONCoding.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace StoredSessions {

QString path(const TranslationSessionManager &store, const QUuid &id)
{
    return QDir(store.sessionsDirectory())
        .filePath(TranslationSessionManager::idText(id) + QStringLiteral(".json"));
}

bool write(const TranslationSessionManager &store, const TranslationSession &session)
{
    QFile file(path(store, session.id));
    // Opening creates or empties the file but not its folder, so the sessions folder must exist
    // already.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(
               QJsonDocument(JSONCoding::encodeValue(session).toObject()).toJson(QJsonDocument::Compact)) > 0;
}

} // namespace StoredSessions
