#include "Drellin/ViewModels/VerdictChange.h"

#include "Drellin/Utilities/BackgroundWork.h"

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
    // The changes whose copies were made and that have not landed, by the place of their copy:
    // dropped ones stay, their writes being on disk.
    std::map<quint64, Change> made;
    quint64 copies{0};
};

namespace {

// On the window's thread only. A chain lives as long as a change of it does (or a record that
// applies its changes); those hold the file, so a key's address is not that of another file while
// its chain lives.
std::map<std::pair<const File *, Constants::Language>, std::weak_ptr<VerdictChange::Chain>> &chains()
{
    static std::map<std::pair<const File *, Constants::Language>, std::weak_ptr<VerdictChange::Chain>> all;
    std::erase_if(all, [](const auto &entry) { return entry.second.expired(); });
    return all;
}

} // namespace

VerdictChange::Unlanded VerdictChange::unlandedOf(const File &file, Constants::Language language)
{
    Unlanded unlanded;
    auto &all = chains();
    if (const auto entry = all.find({&file, language}); entry != all.end())
        unlanded.m_chain = entry->second.lock();
    return unlanded;
}

void VerdictChange::Unlanded::applyTo(File::UnitScores &verdicts) const
{
    if (!m_chain)
        return;
    std::map<quint64, Change> made;
    {
        std::lock_guard lock(m_chain->mutex);
        made = m_chain->made;
    }
    for (const auto &[place, change] : made)
        change(verdicts);
}

std::shared_ptr<VerdictChange::Chain> VerdictChange::chainOf(const File &file, Constants::Language language)
{
    std::weak_ptr<Chain> &entry = chains()[{&file, language}];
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
        m_made = ++m_chain->copies;
        m_chain->made.emplace(m_made, m_change);
    }
    // `asked` and `replaced` let go here, off the window's thread and outside the lock.
}

File::UnitScores &VerdictChange::land()
{
    if (m_made) {
        std::lock_guard lock(m_chain->mutex);
        m_chain->made.erase(m_made);
    }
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
