#pragma once

#include "Drellin/Models/Glossary.h"

#include <QString>

#include <optional>

// Keeps the user's one glossary in "glossary.json" in the application's support folder, holds
// the glossary last loaded or saved, and turns it into the block that goes into every
// translation prompt. Used from the GUI thread only.
class GlossaryManager
{
public:
    static GlossaryManager &shared();
    explicit GlossaryManager(QString glossaryFilePath);

    const QString &glossaryFilePath() const { return m_glossaryFilePath; }

    // The cached glossary, else the file's; an empty English (U.S.) glossary, not cached, when
    // the file is missing or unreadable.
    Glossary loadGlossary();
    // Writes a copy stamped with the time of the save; throws the encoding or file error, and
    // then leaves the file and the cache as they were.
    void saveGlossary(const Glossary &glossary);
    // The prompt block of the terms translated into the target language; empty when none is.
    QString formatForPrompt(Constants::Language sourceLanguage, Constants::Language targetLanguage);

private:
    QString m_glossaryFilePath;
    std::optional<Glossary> m_cachedGlossary;
};
