#pragma once

#include "Drellin/Models/TranslationSession.h"

class TranslationSessionManager;

namespace StoredSessions {

// Writes the session's file into the store's "sessions" folder as it stands, without the
// store's own time stamp, so a test can place sessions last updated days ago.
bool write(const TranslationSessionManager &store, const TranslationSession &session);
QString path(const TranslationSessionManager &store, const QUuid &id);

} // namespace StoredSessions
