#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Utilities/Constants.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class XLIFFStrategy;

// Building a file's working file away from the window: conversions of large documents take
// seconds each, so they run on threads of their own (the shared pool stays free for previews
// and catalogue languages) and only their outcome comes back to the caller's thread.
namespace WorkingFileBuild {

// What one conversion gave: its unit count, or why it failed.
struct Outcome
{
    int units{0};
    std::optional<QString> error;
};

// Converts `file` with `strategy` into the working file `target` for `language` on a worker
// thread and hands the outcome to `done` on the thread of `context`; when the context is gone by
// then, the outcome is dropped. Everything read from `file` is read here, on the caller's thread.
void start(const File &file, std::shared_ptr<XLIFFStrategy> strategy, const QUrl &target,
           Constants::Language language, QObject *context, std::function<void(const Outcome &)> done);

} // namespace WorkingFileBuild
