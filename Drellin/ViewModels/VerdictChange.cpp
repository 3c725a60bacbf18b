#include "Drellin/ViewModels/VerdictChange.h"

#include "Drellin/ViewModels/BackgroundWork.h"

VerdictChange::VerdictChange(FilePtr file, Constants::Language language, Change change)
    : m_file(std::move(file))
    , m_language(language)
    , m_change(std::move(change))
    , m_before(m_file->qualityScores().value(language))
{}

VerdictChange::~VerdictChange()
{
    if (m_copy || !m_before.isEmpty())
        releaseOnPool(std::move(m_before), std::move(m_copy));
}

void VerdictChange::makeCopy()
{
    m_copy = m_before;
    m_change(*m_copy);
}

File::UnitScores &VerdictChange::land()
{
    File::UnitScores &verdicts = m_file->qualityScores()[m_language];
    if (m_copy && verdicts.isSharedWith(m_before))
        verdicts = *std::exchange(m_copy, std::nullopt);
    else
        m_change(verdicts);
    releaseOnPool(std::exchange(m_before, {}), std::exchange(m_copy, std::nullopt));
    return verdicts;
}
