#pragma once

#include "Drellin/Models/File.h"

#include <QString>

namespace WorkingFileFixtures {

// A file (that does not exist on disk) whose German working file already lies in the session
// store's working folder with `units` units "Sentence <i> of <id>.".
FilePtr fileWithWorkingFile(const QString &id, qint64 units);

} // namespace WorkingFileFixtures
