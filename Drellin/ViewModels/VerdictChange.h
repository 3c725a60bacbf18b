#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Utilities/Language.h"

#include <functional>
#include <memory>
#include <optional>

// One change of the verdicts a file holds for a language. They are shared with the preview and the
// session's saves, so changing a single record copies every verdict of the language: hundreds of
// thousands of them in a big document. The copy is made off the window's thread (with the working
// file's write the change goes with, or on the work pool); on the window's thread it only takes
// their place. Changes of one file and language that overlap (asked for before the ones asked
// earlier landed) copy from the newest copy made before theirs, so that they too take each other's
// place as they land. When the verdicts are not what the copy started from when it lands (they
// changed otherwise meanwhile, or the copy holds a change that never landed), the change goes into
// them as they are then instead: no change is lost, none that did not land is kept, and the one
// that lands later is applied last.
class VerdictChange
{
public:
    using Change = std::function<void(File::UnitScores &)>;

    // On the window's thread. `change` is called with the copy off the window's thread, or with
    // the file's own verdicts on it: it holds values only.
    VerdictChange(FilePtr file, Constants::Language language, Change change);
    // A change that did not land is dropped. What is still held goes on the pool.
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

    struct Chain;
    // The changes of one file and language whose copies were made (their writes are on disk) and
    // that have not landed, for a record of the verdicts that cannot wait for them to land (the
    // session's last save once the window has gone). Taken on the window's thread, read on any.
    class Unlanded
    {
    public:
        // Applies them, in the order their copies were made, to verdicts taken before they land.
        void applyTo(File::UnitScores &verdicts) const;

    private:
        friend class VerdictChange;
        std::shared_ptr<Chain> m_chain;
    };
    static Unlanded unlandedOf(const File &file, Constants::Language language);

private:
    static std::shared_ptr<Chain> chainOf(const File &file, Constants::Language language);
    // On the window's thread or off it: the change no longer waits to land. `copy` is its copy
    // wherever it is now, if it made one; a copy made later starts from `next` in its place: the
    // verdicts it landed in, or, when it was dropped, what its copy started from.
    void leaveChain(const File::UnitScores *copy, const File::UnitScores &next);

    FilePtr m_file;
    Constants::Language m_language;
    Change m_change;
    std::shared_ptr<Chain> m_chain;
    // What the copy starts from: the file's verdicts when the change was asked for, or the newest
    // copy of an overlapping change when there is one.
    File::UnitScores m_base;
    std::optional<File::UnitScores> m_copy;
    // Its place among the copies made of the chain; 0 before its copy is made.
    quint64 m_made{0};
    bool m_waiting{true};
};
