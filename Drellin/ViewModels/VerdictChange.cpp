#include "Drellin/ViewModels/VerdictChange.h"

#include "Drellin/ViewModels/BackgroundWork.h"

#include <map>
#include <mutex>

// The changes of one file and language that wait to land. Copies are made on two pools while the
// window's thread lands them, so what they share is guarded; nothing big is copied or freed under
// the lock, which the window's thread takes too.
struct VerdictChange::Chain
{
    std::mutex mutex;
    // What the next copy starts from: the newest copy made, or the verdicts it gave when it landed;
    // none while nothing waits, or when the next copy starts from the verdicts it was asked with.
    std::optional<File::UnitScores> tip;
    int waiting{0};
};

// On the window's thread only. A chain lives as long as a change of it does; those hold the file,
// so a key's address is not that of another file while its chain lives.
std::shared_ptr<VerdictChange::Chain> VerdictChange::chainOf(const File &file, Constants::Language language)
{
    static std::map<std::pair<const File *, Constants::Language>, std::weak_ptr<Chain>> chains;
    std::erase_if(chains, [](const auto &entry) { return entry.second.expired(); });
    std::weak_ptr<Chain> &entry = chains[{&file, language}];
    std::shared_ptr<Chain> chain = entry.lock();
    if (!chain) {
        chain = std::make_shared<Chain>();
        entry = chain;
    }
    return chain;
}

VerdictChange::VerdictChange(FilePtr file, Constants::Language language, Change change)
    : m_file(std::move(file))
    , m_language(language)
    , m_change(std::move(change))
    , m_chain(chainOf(*m_file, language))
    , m_base(m_file->qualityScores().value(language))
{
    std::lock_guard lock(m_chain->mutex);
    ++m_chain->waiting;
}

VerdictChange::~VerdictChange()
{
    if (m_waiting)
        leaveChain(m_copy ? &*m_copy : nullptr, m_base);
    if (m_copy || !m_base.isEmpty())
        releaseOnPool(std::move(m_base), std::move(m_copy));
}

void VerdictChange::makeCopy()
{
    File::UnitScores asked;
    {
        std::lock_guard lock(m_chain->mutex);
        if (m_chain->tip)
            asked = std::exchange(m_base, *m_chain->tip);
    }
    m_copy = m_base;
    m_change(*m_copy);
    std::optional<File::UnitScores> replaced;
    {
        std::lock_guard lock(m_chain->mutex);
        replaced = std::exchange(m_chain->tip, *m_copy);
    }
    // `asked` and `replaced` let go here, off the window's thread and outside the lock.
}

File::UnitScores &VerdictChange::land()
{
    File::UnitScores &verdicts = m_file->qualityScores()[m_language];
    File::UnitScores before;
    if (m_copy && verdicts.isSharedWith(m_base)) {
        before = std::exchange(verdicts, *std::exchange(m_copy, std::nullopt));
        leaveChain(&verdicts, verdicts);
    } else {
        m_change(verdicts);
        leaveChain(m_copy ? &*m_copy : nullptr, verdicts);
    }
    releaseOnPool(std::move(before), std::exchange(m_base, {}), std::exchange(m_copy, std::nullopt));
    return verdicts;
}

void VerdictChange::leaveChain(const File::UnitScores *copy, const File::UnitScores &next)
{
    m_waiting = false;
    std::optional<File::UnitScores> replaced;
    {
        std::lock_guard lock(m_chain->mutex);
        if (--m_chain->waiting == 0)
            replaced = std::exchange(m_chain->tip, std::nullopt);
        else if (copy && m_chain->tip && m_chain->tip->isSharedWith(*copy))
            replaced = std::exchange(m_chain->tip, next);
    }
    if (replaced)
        releaseOnPool(std::move(*replaced));
}
