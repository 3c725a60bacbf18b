#pragma once

#include "Drellin/Models/Glossary.h"
#include "Platform/LirnError.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <optional>
#include <variant>

// Keeps the user's one glossary in "glossary.json" in the application's support folder, holds
// the glossary last loaded or saved, and turns it into the block that goes into every
// translation prompt. Terms are kept on one line. Used from the GUI thread only; a save asked for
// in the background is encoded and written on a thread of the store's own, one after another in
// the order they were asked for, so that the last one asked for is the one the file keeps.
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
    // Waits for the saves still being written: the user's last change reaches the file.
    ~GlossaryManager();
    GlossaryManager(const GlossaryManager &) = delete;
    GlossaryManager &operator=(const GlossaryManager &) = delete;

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
    // Waits for the saves being written in the background first.
    Glossary saveGlossary(const Glossary &glossary);
    // What a save in the background hands on once it is written, on the thread of its context:
    // the copy it wrote (or meant to write), and why the file could not be written, if it could not.
    using Written = std::function<void(const Glossary &copy, const std::optional<LirnError> &failure)>;
    // Makes the copy saveGlossary() writes and answers it, then writes it on the store's thread
    // after the saves asked for before it, and tells `written` on the thread of `context` (unless
    // the context is gone by then). Once written, the copy is the cached glossary; a write that
    // fails leaves the file and the cache as they were. Throws at once when the file may not be
    // replaced.
    Glossary saveGlossaryInBackground(const Glossary &glossary, QObject *context, Written written);
    // Blocks until every save asked for is written and taken in: for the application's end.
    void finishWrites();
    // The prompt block of the terms translated into the target language; empty when none is.
    QString formatForPrompt(Constants::Language sourceLanguage, Constants::Language targetLanguage);

private:
    // A save's copy, and what the read just before it found.
    struct Prepared
    {
        Glossary copy;
        QString notice;
    };
    // The digest of the bytes written, or why they could not be.
    using Outcome = std::variant<QByteArray, LirnError>;
    struct Write
    {
        Prepared prepared;
        QFuture<Outcome> outcome;
        QPointer<QObject> context;
        Written written;
    };

    // Reads the file; none when it is missing or cannot be read at all.
    std::optional<Glossary> readFile();
    QString keepAside(const QByteArray &bytes);
    bool fileChangedSinceRead() const;
    // The copy a save writes: with what was written into the file meanwhile, stamped, its terms
    // on one line. Throws when the file may not be replaced.
    Prepared prepare(const Glossary &glossary);
    // Encodes the copy and writes it; answers the digest of what was written. Runs on any thread.
    static QByteArray write(const QString &path, const Glossary &copy);
    void keepWritten(Prepared prepared, QByteArray digest);
    // Takes in the saves written so far, in the order they were asked for.
    void takeInWritten();

    QString m_glossaryFilePath;
    std::optional<Glossary> m_cachedGlossary;
    QString m_loadNotice;
    QString m_keptAsidePath;
    // False while the file holds terms that could not be read and that are nowhere else.
    bool m_mayReplaceFile{true};
    // The digest of the file as last read or written (empty: there was none); none before the
    // first read, when a save has nothing to compare with.
    std::optional<QByteArray> m_fileDigest;
    // The saves asked for in the background and not yet taken in, oldest first.
    std::deque<Write> m_writes;
    // Receives the ends of the writes.
    QObject m_deliveries;
    QThreadPool m_writer;
};
