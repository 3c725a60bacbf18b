#pragma once

#include "Platform/JSONCoding.h"

#include "Drellin/Models/RowExports.h"
#include "Drellin/Models/SerializableFile.h"
#include "Drellin/Models/TranslationUnit.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QUuid>

// One wizard run that can be continued after an interruption. The session file is named by
// the id's text followed by ".json".
struct TranslationSession
{
    TranslationSession() = default;
    // A new session with a fresh id, created and updated now.
    TranslationSession(QList<SerializableFile> files, QList<Constants::Language> selectedLanguages)
        : files(std::move(files))
        , selectedLanguages(std::move(selectedLanguages))
    {}

    QUuid id{QUuid::createUuid()};
    QDateTime createdAt{QDateTime::currentDateTimeUtc()};
    QDateTime updatedAt{QDateTime::currentDateTimeUtc()};
    QList<SerializableFile> files;
    QList<Constants::Language> selectedLanguages;
    QList<TranslationUnit> units;
    // The bytes of each working file, keyed by xliffDataKey().
    QMap<QString, QByteArray> xliffData;
    bool isComplete{false};
    double progress{0.0};
    // What the export step sent or saved, by export row (ReviewTranslationExportItem::id); a
    // session stored without it had nothing go out.
    QMap<QString, RowExports> exports;
    // The records of the units as the session's file was saved with them: the generation of the
    // units file and the size of the changes recorded over it, which the file is written after.
    // Records found shorter or older than that were cut or lost since. None for a session of an
    // earlier build.
    struct Records
    {
        quint64 generation{0};
        qint64 changesSize{0};

        bool operator==(const Records &) const = default;
        void encode(JSONCoding::Writer &writer) const;
        static Records decode(const JSONCoding::Reader &reader);
    };
    std::optional<Records> records;

    void encode(JSONCoding::Writer &writer) const;
    static TranslationSession decode(const JSONCoding::Reader &reader);

    // The files and languages, by xliffDataKey(), of which the run recorded units that have all
    // reached their end (translated, failed, skipped, or emptied after the run): their jobs need
    // not run again. One pass over the units, however many files and languages the run has.
    QSet<QString> translatedWorkingFiles() const;
    // The same holds for every file and selected language: the run had finished.
    bool isTranslated() const;

    // The key of a working file: the file id, "-" and the language's raw value.
    static QString xliffDataKey(const QString &fileId, Constants::Language language)
    {
        return fileId + u'-' + Constants::rawValue(language);
    }
};
