#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Utilities/Language.h"
#include "Drellin/ViewModels/UnitKey.h"

#include <QString>

#include <optional>

// One reviewable unit: a translation unit of one working file (one source file, one target
// language) with the judge's verdict and its back-translation. Its id is the file id, "-", the
// language's raw value, "-", the file element's index and "-", the unit's index.
struct XLIFFUnitContext
{
    XLIFFUnitContext(FilePtr file, Constants::Language targetLanguage, qint64 fileIndex, qint64 unitIndex,
                     QString originalText, QString translatedText, QString xliffUnitId);
    // The same with the file's id taken already: `fileId` is fileIdOf(*file). Whoever makes the
    // rows of a whole working file turns the file's URL into text once rather than per unit.
    XLIFFUnitContext(FilePtr file, QString fileId, Constants::Language targetLanguage, qint64 fileIndex,
                     qint64 unitIndex, QString originalText, QString translatedText, QString xliffUnitId);

    // Made when asked for: kept in every row, the ids of half a million units take tens of megabytes.
    QString id() const;
    const FilePtr &file() const { return m_file; }
    Constants::Language targetLanguage() const { return m_targetLanguage; }
    qint64 fileIndex() const { return m_fileIndex; }
    qint64 unitIndex() const { return m_unitIndex; }
    const QString &xliffUnitId() const { return m_xliffUnitId; }
    // The name the review model knows the unit by; id() only names its row.
    UnitKey key() const { return {m_fileId, m_targetLanguage, m_xliffUnitId}; }

    QString originalText;
    QString translatedText;
    QString backTranslation;
    qint64 score{-1}; // 0 to 10 when judged
    QString feedback;
    QString reasoning;
    qint64 attemptCount{0};
    // Why the run's job could not translate the unit; empty when it did.
    QString failure;
    // The translation was placed although no attempt passed the checks of the source's
    // placeholders, markup and blocks (UnitQualityScore::structureIssues).
    bool failedChecks{false};

    // The unit holds a translation: a text that is not blank.
    bool holdsTranslation() const { return !QStringView(translatedText).trimmed().isEmpty(); }
    // The unit's translation has a score: a verdict kept for a unit that holds no translation is
    // that of a text it no longer holds.
    bool isJudged() const { return score >= 0 && holdsTranslation(); }
    // The file's URL in its encoded absolute form; both review models key files by it.
    const QString &fileId() const { return m_fileId; }
    QString fileName() const { return m_file ? m_file->name() : QString(); }
    Constants::Language language() const { return m_targetLanguage; }
    // A readable label of the string-catalogue variation the unit stands for ("Plural: One"),
    // or none when its unit id names no variation.
    std::optional<QString> variationLabel() const;

    // The key by which a file is known in the review models.
    static QString fileIdOf(const File &file);

    // Reads the two indices back from an id; none when the id does not end in
    // "-<language>-<file index>-<unit index>".
    struct Indices
    {
        qint64 fileIndex;
        qint64 unitIndex;
    };
    static std::optional<Indices> indicesFromId(const QString &id, Constants::Language language);

private:
    static QString humanReadableVariation(const QString &path);

    FilePtr m_file;
    Constants::Language m_targetLanguage;
    qint64 m_fileIndex;
    qint64 m_unitIndex;
    QString m_xliffUnitId;
    // The file's URL never changes, so its text form is taken once.
    QString m_fileId;
};
