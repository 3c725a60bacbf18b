#pragma once

#include "Drellin/Models/File.h"

#include <QString>

namespace WorkingFileFixtures {

// A file (that does not exist on disk) whose German working file (or one for each of
// `languages`) already lies in the session store's working folder with `units` units
// "Sentence <i> of <id>." (or `source` with %1 the unit's number and %2 the id).
FilePtr fileWithWorkingFile(const QString &id, qint64 units,
                            const QString &source = QStringLiteral("Sentence %1 of %2."),
                            const QList<Constants::Language> &languages = {Constants::Language::de});

} // namespace WorkingFileFixtures
