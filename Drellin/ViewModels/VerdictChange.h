#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Utilities/Language.h"

#include <functional>
#include <optional>

// One change of the verdicts a file holds for a language. They are shared with the preview and the
// session's saves, so changing a single record copies every verdict of the language: hundreds of
// thousands of them in a big document. The copy is made off the window's thread (with the working
// file's write the change goes with, or on the work pool) from the verdicts as they were when the
// change was asked for. On the window's thread the copy only takes their place; when something
// changed them meanwhile, the change goes into them as they are then instead, so that neither
// change is lost and the later one is applied last.
class VerdictChange
{
public:
    using Change = std::function<void(File::UnitScores &)>;

    // On the window's thread. `change` is called with the copy off the window's thread, or with
    // the file's own verdicts on it: it holds values only.
    VerdictChange(FilePtr file, Constants::Language language, Change change);
    // What is still held goes on the pool.
    ~VerdictChange();
    VerdictChange(const VerdictChange &) = delete;
    VerdictChange &operator=(const VerdictChange &) = delete;

    const FilePtr &file() const { return m_file; }
    Constants::Language language() const { return m_language; }

    // Off the window's thread, at most once: the changed copy.
    void makeCopy();
    // On the window's thread, once: the change goes into the file's verdicts, which are returned.
    // What they held before goes on the pool.
    File::UnitScores &land();

private:
    FilePtr m_file;
    Constants::Language m_language;
    Change m_change;
    // The file's verdicts when the change was asked for.
    File::UnitScores m_before;
    std::optional<File::UnitScores> m_copy;
};
