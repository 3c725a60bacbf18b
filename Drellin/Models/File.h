#pragma once

#include "Drellin/Models/Configuration.h"
#include "Drellin/Models/UnitQualityScore.h"
#include "Drellin/Utilities/Constants.h"
#include "Drellin/ViewModels/TranslationErrorType.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// One source document of a wizard run, shared by reference between the steps. It collects,
// per target language, the working XLIFF file, its unit count and the judged scores.
class File
{
public:
    // An absent id becomes a new upper-case UUID text; an absent configuration a new one.
    File(QString name, QUrl url, std::shared_ptr<Configuration> configuration = nullptr,
         std::optional<QString> id = std::nullopt);

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QUrl &url() const { return m_url; }

    const std::shared_ptr<Configuration> &configuration() const { return m_configuration; }
    void setConfiguration(std::shared_ptr<Configuration> configuration)
    {
        m_configuration = std::move(configuration);
    }

    const QMap<Constants::Language, QUrl> &xliffPaths() const { return m_xliffPaths; }
    QMap<Constants::Language, QUrl> &xliffPaths() { return m_xliffPaths; }
    void setXliffPaths(const QMap<Constants::Language, QUrl> &paths) { m_xliffPaths = paths; }

    const QMap<Constants::Language, int> &xliffUnitCounts() const { return m_xliffUnitCounts; }
    QMap<Constants::Language, int> &xliffUnitCounts() { return m_xliffUnitCounts; }
    void setXliffUnitCounts(const QMap<Constants::Language, int> &counts) { m_xliffUnitCounts = counts; }

    using UnitScores = QHash<QString, UnitQualityScore>;
    const QMap<Constants::Language, UnitScores> &qualityScores() const { return m_qualityScores; }
    QMap<Constants::Language, UnitScores> &qualityScores() { return m_qualityScores; }
    void setQualityScores(const QMap<Constants::Language, UnitScores> &scores) { m_qualityScores = scores; }

    // Why the last job of a language failed, in the user's words, with the class of what OpenAI
    // answered, and whether the job had stopped part way, keeping what it had translated until
    // then; none once a job of that language ended, or before any did.
    struct JobFailure
    {
        QString reason;
        TranslationErrorType::Kind kind{TranslationErrorType::Kind::unknown};
        bool stoppedPartWay{false};

        bool operator==(const JobFailure &) const = default;
    };
    const QMap<Constants::Language, JobFailure> &jobFailures() const { return m_jobFailures; }
    QMap<Constants::Language, JobFailure> &jobFailures() { return m_jobFailures; }

    // How many units the last job of a language translated without a score, their quality check
    // having failed; none once a job of that language had every unit it translated checked.
    const QMap<Constants::Language, qint64> &uncheckedUnits() const { return m_uncheckedUnits; }
    QMap<Constants::Language, qint64> &uncheckedUnits() { return m_uncheckedUnits; }
    // How many units the last job of a language sent to be judged: not those it kept as they
    // were, such as the units the translation memory filled for a job that keeps translated ones.
    const QMap<Constants::Language, qint64> &judgedUnits() const { return m_judgedUnits; }
    QMap<Constants::Language, qint64> &judgedUnits() { return m_judgedUnits; }

    const std::optional<QString> &googleDocId() const { return m_googleDocId; }
    void setGoogleDocId(std::optional<QString> id) { m_googleDocId = std::move(id); }

    // The kind set by an importer, else the one the URL's extension tells; setting none lets
    // the extension decide again.
    std::optional<Constants::TextMimeType> type() const;
    void setType(std::optional<Constants::TextMimeType> type) { m_type = type; }

    // Read anew on every access. A failure prints one line on standard output and gives none.
    std::optional<QString> content() const;
    std::optional<qint64> size() const;

    // Two files are the same source when their URLs are equal; nothing else is compared.
    bool operator==(const File &other) const { return m_url == other.m_url; }

private:
    QString m_id;
    QString m_name;
    QUrl m_url;
    std::shared_ptr<Configuration> m_configuration;
    QMap<Constants::Language, QUrl> m_xliffPaths;
    QMap<Constants::Language, int> m_xliffUnitCounts;
    QMap<Constants::Language, UnitScores> m_qualityScores;
    QMap<Constants::Language, JobFailure> m_jobFailures;
    QMap<Constants::Language, qint64> m_uncheckedUnits;
    QMap<Constants::Language, qint64> m_judgedUnits;
    std::optional<QString> m_googleDocId;
    std::optional<Constants::TextMimeType> m_type;
};

using FilePtr = std::shared_ptr<File>;
