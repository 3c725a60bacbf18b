#pragma once

// A wizard run as it reaches the review step: the plain-text, Markdown and string-catalogue
// documents of tests/fixtures/review/screen, each turned into working files for German and
// French by the real format strategies (with their skeletons), every translated unit's target
// being the language's tag in brackets before the source ("[DE] Hello world."), and the
// judge's verdicts of the run.

#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"
#include "support/TestEnvironment.h"

#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace ReviewScreenFixture {

using Constants::Language;

inline const QList<Language> languages = {Language::de, Language::fr};

inline QString marker(Language language)
{
    return QLatin1Char('[') + Constants::rawValue(language).toUpper() + QStringLiteral("] ");
}

// What the judge said of one unit, by its position in the document; none = no verdict.
struct Verdict
{
    std::optional<qint64> score;
    bool translated{true};
};

struct Run
{
    std::unique_ptr<QTemporaryDir> dir{std::make_unique<QTemporaryDir>()};
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    FilePtr notes;
    FilePtr guide;
    FilePtr strings;

    QList<XLIFFTranslationUnit> units(const FilePtr &file, Language language) const
    {
        return XLIFFDocument::read(file->xliffPaths().value(language)).files.value(0).body.translationUnits;
    }
};

inline FilePtr addDocument(Run &run, const QString &name, const QList<Verdict> &verdicts)
{
    const QString source = run.dir->filePath(name);
    FileAccess::writeAtomically(
        source, FileAccess::readAll(TestEnvironment::fixture(QStringLiteral("review/screen/") + name)));
    auto file = std::make_shared<File>(name, QUrl::fromLocalFile(source));
    for (Language language : languages) {
        const QUrl working = QUrl::fromLocalFile(run.dir->filePath(
            file->id() + QLatin1Char('_') + Constants::rawValue(language) + QStringLiteral(".xliff")));
        const int count = XLIFFStrategyFactory::strategy(file->type(), file->configuration())
                              ->writeXLIFF(QUrl::fromLocalFile(source), working, Language::enUS, language,
                                           Constants::TokenUnit::sentence);
        XLIFFDocument document = XLIFFDocument::read(working);
        File::UnitScores scores;
        QList<XLIFFTranslationUnit> &units = document.files[0].body.translationUnits;
        for (qsizetype index = 0; index < units.size(); ++index) {
            XLIFFTranslationUnit &unit = units[index];
            const Verdict verdict = verdicts.value(index);
            unit.target =
                verdict.translated ? std::optional<QString>(marker(language) + unit.source) : std::nullopt;
            if (verdict.score) {
                scores.insert(unit.id,
                              UnitQualityScore(unit.id, *verdict.score, QStringLiteral("Keep the tone."),
                                               QStringLiteral("Reads naturally."), 1,
                                               QStringLiteral("Back: ") + unit.source));
            }
        }
        FileAccess::writeAtomically(working.toLocalFile(), document.xmlData());
        file->xliffPaths().insert(language, working);
        file->xliffUnitCounts().insert(language, count);
        file->qualityScores().insert(language, scores);
    }
    return file;
}

// notes.txt: three sentences scored 10, 7 and 4 (average 7). guide.md: three blocks scored 9 and
// 8, the last one not judged (average 8.5, drawn as 8). strings.xcstrings: the two
// plural forms of "Files" scored 9 and 6, "Greeting" translated but not judged, "Save" not
// translated and scored 2 (average 17 / 3).
inline std::unique_ptr<Run> open()
{
    auto run = std::make_unique<Run>();
    run->notes = addDocument(*run, QStringLiteral("notes.txt"), {{10}, {7}, {4}});
    run->guide = addDocument(*run, QStringLiteral("guide.md"), {{9}, {8}, {}});
    run->strings =
        addDocument(*run, QStringLiteral("strings.xcstrings"), {{9}, {6}, {std::nullopt}, {2, false}});
    run->state->setFiles({run->notes, run->guide, run->strings});
    run->state->setSelectedLanguages({languages.begin(), languages.end()});
    return run;
}

} // namespace ReviewScreenFixture
