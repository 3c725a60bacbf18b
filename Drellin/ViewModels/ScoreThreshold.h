#pragma once

#include <QtGlobal>

// The user's score threshold: a judged unit scored below it counts as failed.
namespace ScoreThreshold {

// Read from the stored settings record at every call, without touching the keychain, so that
// filters applied on every keystroke stay cheap; the default when nothing usable is stored.
qint64 current();

} // namespace ScoreThreshold
