#pragma once

#include "Platform/JSONCoding.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the export step sent or saved of one of its rows (a document in one language, or the App
// Store texts of one language), kept with the run's session so that leaving the step, a retry
// and a quit forget none of it: the file written, the Google document made and the push to App
// Store Connect, each the last of its kind.
struct RowExports
{
    enum class Outcome {
        // Under way in this start.
        sending,
        sent,
        // Under way when an earlier start ended: whether it arrived is not known.
        unknown,
        // Went out, and no answer came in time: whether it arrived is not known either.
        unanswered,
        // Went out, and the answer held no data of the store's: whether it was taken is not known.
        answeredWithoutData,
    };
    // Whether what went out arrived is not known.
    static bool isNotKnown(Outcome outcome)
    {
        return outcome == Outcome::unknown || outcome == Outcome::unanswered ||
               outcome == Outcome::answeredWithoutData;
    }

    // One export of the row.
    struct Sent
    {
        Outcome outcome{Outcome::sending};
        // The written file's path, or the new document's address; empty for a push.
        QString location;
        // Units of the row held no translation when it went out.
        bool incomplete{false};
        // What the row's translations were as it went out (ReviewTranslationExportItem::content):
        // once they differ, what went out is out of date.
        QString content;
        // The catalogue keys the written file left as the catalogue had them, and how many
        // translated units of the row they hold.
        QStringList keptKeys;
        qint64 keptUnits{0};
        // What a saved file held as it was written: its size and SHA-256 digest (hexadecimal);
        // none for a push or a Google document, nor for a file saved before they were kept.
        qint64 size{-1};
        QString digest;

        bool operator==(const Sent &other) const = default;
        void encode(JSONCoding::Writer &writer) const;
        static Sent decode(const JSONCoding::Reader &reader);
    };

    std::optional<Sent> file;
    std::optional<Sent> googleDocument;
    std::optional<Sent> appStoreConnect;

    // One kind of export of a row.
    using Kind = std::optional<Sent> RowExports::*;

    // The kinds of export under way.
    struct Sending
    {
        bool file{false};
        bool googleDocument{false};
        bool appStoreConnect{false};
        // A file asked for waits for the export folder to answer before it is written.
        bool waitsForFolder{false};

        bool any() const { return file || googleDocument || appStoreConnect || waitsForFolder; }
        Sending &operator|=(const Sending &other);
    };

    bool isEmpty() const { return !file && !googleDocument && !appStoreConnect; }
    Sending sending() const;
    bool isSending() const { return sending().any(); }
    // As a later start takes the row up: what was under way has an unknown outcome.
    RowExports continued() const;

    bool operator==(const RowExports &other) const = default;
    void encode(JSONCoding::Writer &writer) const;
    static RowExports decode(const JSONCoding::Reader &reader);
};
