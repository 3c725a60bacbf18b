#pragma once

#include "Drellin/Models/Glossary.h"

#include <QString>

#include <optional>

// Keeps the user's one glossary in "glossary.json" in the application's support folder, holds
// the glossary last loaded or saved, and turns it into the block that goes into every
// translation prompt. Terms are kept on one line. Used from the GUI thread only.
//
// A file that cannot be read whole is never replaced without what it held: its readable terms
// are loaded (a translation into a language the app does not know drops only that
// translation), the file as it was is copied beside it under a name of its own, and the user
// is told. A file that cannot be read at all, or not be copied aside, is not replaced. A file
// changed by someone else since it was read is read again before a save, and what was added or
// changed there is kept.
class GlossaryManager
{
public:
    static GlossaryManager &shared();
    explicit GlossaryManager(QString glossaryFilePath);

    const QString &glossaryFilePath() const { return m_glossaryFilePath; }
    // Where the file was last kept aside because it could not be read whole; empty when it
    // never was in this run.
    const QString &keptAsidePath() const { return m_keptAsidePath; }

    // The cached glossary, else the file's readable terms; an empty English (U.S.) glossary, not
    // cached, when the file is missing.
    Glossary loadGlossary();
    // What the user must know about the last load: why the file could not be read whole and
    // where it was kept. Empty when it was read whole, and again after a save.
    QString loadNotice() const { return m_loadNotice; }
    // Writes a copy stamped with the time of the save, its terms on one line, and answers it;
    // throws the encoding or file error, and then leaves the file and the cache as they were.
    // When the file changed since it was read, the copy also holds what was added or changed
    // there (terms the given glossary left as they were read take the file's form).
    Glossary saveGlossary(const Glossary &glossary);
    // The prompt block of the terms translated into the target language; empty when none is.
    QString formatForPrompt(Constants::Language sourceLanguage, Constants::Language targetLanguage);

private:
    // Reads the file; none when it is missing or cannot be read at all.
    std::optional<Glossary> readFile();
    QString keepAside(const QByteArray &bytes);
    bool fileChangedSinceRead() const;

    QString m_glossaryFilePath;
    std::optional<Glossary> m_cachedGlossary;
    QString m_loadNotice;
    QString m_keptAsidePath;
    // False while the file holds terms that could not be read and that are nowhere else.
    bool m_mayReplaceFile{true};
    // The digest of the file as last read or written (empty: there was none); none before the
    // first read, when a save has nothing to compare with.
    std::optional<QByteArray> m_fileDigest;
};
