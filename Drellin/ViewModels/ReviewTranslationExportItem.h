#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/RowExports.h"
#include "Drellin/Utilities/Language.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One row of the export step: a file in one target language with its number of translated
// units, or the row that stands for every App Store field file of one language.
struct ReviewTranslationExportItem
{
    ReviewTranslationExportItem(QString id, FilePtr file, Constants::Language language, qint64 unitCount,
                                std::optional<QList<FilePtr>> ascFiles = std::nullopt);

    const QString &id() const { return m_id; }
    const FilePtr &file() const { return m_file; }
    Constants::Language language() const { return m_language; }
    qint64 unitCount() const { return m_unitCount; }

    // Present only on the App Store metadata row: the field files translated into its language,
    // and how many of them hold a translation of every unit.
    std::optional<QList<FilePtr>> ascFiles;
    qint64 translatedFields{0};
    // Units with a source to translate that hold no translation: the document is incomplete.
    qint64 untranslatedCount{0};
    // Translated units placed although they did not pass their checks (of placeholders, markup
    // and blocks): they would go out as the model wrote them, and the document is incomplete too.
    qint64 failedChecksCount{0};
    // Why units of it hold no translation, as their job reported each, each reason once.
    QStringList failures;
    // On the App Store row, its field files that hold units without a translation or units that
    // did not pass their checks.
    struct UntranslatedField
    {
        FilePtr file;
        qint64 untranslated{0};
        qint64 total{0};
        qint64 failedChecks{0};

        // Nothing of the field is translated: a push does not send it, and a file leaves it out.
        bool isLeftOut() const { return untranslated >= total; }
    };
    QList<UntranslatedField> untranslatedFields;

    bool isComplete() const { return untranslatedCount == 0 && failedChecksCount == 0; }
    // "1 unit did not pass its checks", "2 units did not pass their checks".
    static QString failedChecksText(qint64 count);
    // The units with a source to translate, translated or not.
    qint64 totalCount() const { return m_unitCount + untranslatedCount; }
    // The files of the run, among which the exported name is made unique.
    QList<FilePtr> runFiles;
    // What the row's units hold, as a text that changes with any of their translations and is
    // the same in every start (ContentHash::text): an export that went out with another is out
    // of date.
    QString content;

    // What went out of the row (`exports`), read against the row as it is now. An export of a
    // kind stands when it went out with the row's translations as they are and, for a saved file,
    // while the file holds what was written (`fileChanged`: it does not).
    bool isCurrent(const RowExports &exports, RowExports::Kind kind, bool fileChanged = false) const;
    // Some export of the row stands: the row counts as exported.
    bool isExportedBy(const RowExports &exports, bool fileChanged = false) const;
    // The saved file that stands kept the catalogue's text for some keys.
    bool hasKeptKeysIn(const RowExports &exports, bool fileChanged = false) const;
    // The row went out whole: exported, every unit translated and passing its checks, no key kept.
    bool isExportedWholeBy(const RowExports &exports, bool fileChanged = false) const;

    bool isASCGroup() const { return ascFiles.has_value(); }
    // "App Store Metadata" for the group row, otherwise the name of the exported file.
    QString displayName() const;
    QString fileName() const { return m_file ? m_file->name() : QString(); }
    QString flagEmoji() const { return Constants::flagEmoji(m_language); }
    // The language tag in upper case ("ZH-HANS").
    QString languageLabel() const { return Constants::rawValue(m_language).toUpper(); }

private:
    QString m_id;
    FilePtr m_file;
    Constants::Language m_language;
    qint64 m_unitCount;
};
