// Times the unified review model over a large run: loading 20 files x 1,000 units in two
// languages, a filter change (search text, failed-only switch, language) and a selection change,
// each followed by the reads a sidebar makes. Run by hand: bench_review_models [rounds]

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;
using Language = Constants::Language;

namespace {

constexpr int fileCount = 20;
// 20 files of 1,000 units in two languages make 40,000 units to load.
constexpr int unitsPerFile = 1000;

// The ids `unit-0` to `unit-999` have to match the ones the scores are stored under in `main`. The
// words "sentence" and "file" with their numbers are what the search queries look for, and the tag
// in the target tells the two languages apart.
void writeWorkingFile(const QString &path, const QString &tag, int fileNumber)
{
    XLIFFFile element{u"doc"_s, u"en-US"_s, tag, {}, std::nullopt};
    for (int i = 0; i < unitsPerFile; ++i) {
        element.body.translationUnits.append(
            {u"unit-%1"_s.arg(i), u"Source sentence %1 of file %2 with some words."_s.arg(i).arg(fileNumber),
             u"[%1] Translated sentence %2 of file %3."_s.arg(tag).arg(i).arg(fileNumber), std::nullopt});
    }
    QFile file(path);
    // Ends the whole run, since a missing working file would make the load look faster than it is.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(XLIFFDocument({element}).xmlData());
}

// Milliseconds of one call of `work`, the best and the median of several rounds.
template <typename Work> std::pair<double, double> time(int rounds, Work work)
{
    // Needs at least one round, as the first and the middle sample are read without a check;
    // `main` sees to that.
    QList<double> samples;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The work is given the round number so that it can choose another value each time;
        // setting the same value again might leave the model nothing to do.
        work(round);
        samples.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    // With an even number of rounds this is the upper of the two middle samples: for 20 rounds,
    // index 10, the eleventh fastest.
    return {samples.first(), samples.at(samples.size() / 2)};
}

// What a sidebar and a detail pane read after a change.
qsizetype readViews(const UnifiedReviewViewModel &model)
{
    // Adding the three reads into one number gives the function a single result; the timed callers
    // drop it, as only the reading matters.
    return model.sidebarItems().size() + (model.selectedUnit() ? 1 : 0) + model.totalUnits();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1, which keeps `time` from working
    // on an empty list.
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;

    QTemporaryDir dir;
    auto state = std::make_shared<WizardState>();
    QList<FilePtr> files;
    for (int number = 0; number < fileCount; ++number) {
        // Half the files are string catalogues, whose units the sidebar lists one by one.
        const QString name =
            number % 2 == 0 ? u"catalogue%1.xcstrings"_s.arg(number) : u"doc%1.txt"_s.arg(number);
        auto file = std::make_shared<File>(name, QUrl::fromLocalFile(dir.filePath(name)));
        for (const Language language : {Language::de, Language::fr}) {
            const QString tag = Constants::rawValue(language);
            // File id and language tag together give each of the 40 working files a path of its
            // own.
            const QString path = dir.filePath(file->id() + u'_' + tag + u".xliff"_s);
            writeWorkingFile(path, tag, number);
            file->xliffPaths().insert(language, QUrl::fromLocalFile(path));
            auto &scores = file->qualityScores()[language];
            for (int i = 0; i < unitsPerFile; ++i) {
                UnitQualityScore score;
                score.unitId = u"unit-%1"_s.arg(i);
                // Scores run from 0 to 10 and start over: unit 10 gets 10, unit 11 gets 0. Low and
                // high scores are thus spread through each file for the failed-only filter.
                score.score = i % 11;
                score.backTranslation = u"Back %1"_s.arg(i);
                scores.insert(score.unitId, score);
            }
        }
        files.append(file);
    }
    // Files, paths, scores and languages are all in place before the model is built on this state.
    state->setFiles(files);
    state->setSelectedLanguages({Language::de, Language::fr});

    UnifiedReviewViewModel model(state);
    // Done ahead of the load, so the toggling is not part of any measured time.
    for (const FilePtr &file : files)
        model.toggleFileExpanded(XLIFFUnitContext::fileIdOf(*file));

    QElapsedTimer loadTimer;
    loadTimer.start();
    QEventLoop loop;
    // Connected before `loadUnits` so that the end of loading cannot be missed. The signal reports
    // a change in either direction, hence the check that loading is really over before the loop
    // quits.
    QObject::connect(&model, &UnifiedReviewViewModel::isLoadingUnitsChanged, &loop, [&] {
        if (!model.isLoadingUnits())
            loop.quit();
    });
    model.loadUnits();
    loop.exec();
    const double loadMs = double(loadTimer.nsecsElapsed()) / 1e6;
    std::printf("load: %lld units in %.1f ms (reading and parsing off the GUI thread)\n",
                static_cast<long long>(model.allUnits().size()), loadMs);

    // "sentence 5" occurs in units 5, 50 to 59 and 500 to 599, 111 of each file's 1,000; "file 1"
    // occurs in files 1 and 10 to 19; "zzz" is in no generated text, and the empty query lifts the
    // filter. The rounds therefore cover narrow, broad, empty and full results.
    const QStringList queries{u"sentence 5"_s, u"file 1"_s, u"zzz"_s, QString()};
    const auto search = time(rounds, [&](int round) {
        model.setSearchQuery(queries.at(round % queries.size()));
        readViews(model);
    });
    // Even rounds switch the filter on and odd ones off, so the median mixes both directions.
    const auto failedOnly = time(rounds, [&](int round) {
        model.setShowOnlyFailed(round % 2 == 0);
        readViews(model);
    });
    const auto language = time(rounds, [&](int round) {
        model.setSelectedLanguage(round % 2 == 0 ? Language::fr : Language::de);
        readViews(model);
    });
    // Clears what the last rounds left set, because with an odd number of rounds the failed-only
    // filter would still be on during the selection timing.
    model.setShowOnlyFailed(false);
    model.setSearchQuery(QString());

    QList<XLIFFUnitContext> targets;
    // Takes the unit at index 500 of each file, which lies away from the start of the list; `at`
    // requires that many units to be there.
    for (const FilePtr &file : files)
        targets.append(model.unitsForFile(XLIFFUnitContext::fileIdOf(*file)).at(unitsPerFile / 2));
    // Neighbouring rounds pick units of different files, and after 20 rounds the first file comes
    // round again, so each round really changes the selection.
    const auto selection = time(rounds, [&](int round) {
        model.selectUnit(targets.at(round % targets.size()));
        readViews(model);
    });

    std::printf("filter change (search text), best %.2f ms, median %.2f ms\n", search.first, search.second);
    std::printf("filter change (failed only), best %.2f ms, median %.2f ms\n", failedOnly.first,
                failedOnly.second);
    std::printf("filter change (language),    best %.2f ms, median %.2f ms\n", language.first,
                language.second);
    std::printf("selection change (unit of another file), best %.2f ms, median %.2f ms\n", selection.first,
                selection.second);
    return 0;
}
