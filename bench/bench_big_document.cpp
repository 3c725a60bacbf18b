// One language of a big plain text all the way through the window's own models, the real
// service, its workers and the OpenAI stand-in answering at once: Start Translation until the
// run has ended, the review step coming on screen until its units are loaded and the document
// is shown, a translation edited there and saved until the document is shown again, its
// back-translation asked for as the unit sheet asks for it after the save until it has come, and
// the export step taking its place until it has written the document. For each,
// the longest time the window's event loop does not answer; and the time from Start
// Translation until the export is written; and the peak memory of the window's process, the
// service and its workers over all of that.
//
// Usage: bench_big_document [sizes in MB, 5 and 50 when none are given]
//
// Everything it writes goes to a temporary home of its own. The API key lives in the desktop's
// keyring, so the program runs itself again inside a D-Bus session of its own with a throw-away
// keyring (dbus-run-session and gnome-keyring-daemon, as the tests use).

#include "BenchTiming.h"
#include "BigText.h"
#include "ProcessMemory.h"
#include "ReviewBenchRun.h"
#include "ServiceBench.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/App/LirnApplication.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/Review/ReviewDetailPane.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

using namespace Qt::StringLiterals;
using Constants::Language;

namespace {

constexpr double stallGoalMs = 100;
constexpr double growthGoal = 12;
constexpr qint64 windowMemoryGoalMB = 1536;
constexpr qint64 togetherMemoryGoalMB = 3072;
// About a hundred bytes a sentence, as in ordinary prose: 50 MB make about half a million units.
constexpr char sentenceWords[] = " of the manual explains one more step of the set-up, and what to check before the next.";

struct Figures
{
    double startStall{0};
    double reviewStall{0};
    double editStall{0};
    double backTranslationStall{0};
    double exportStall{0};
    double endToEnd{0};
};

double milliseconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

qint64 megabytesOf(qint64 kib)
{
    return (kib + 512) / 1024;
}

Figures throughTheWindow(const QDir &folder, int megabytes, int port, ProcessMemory::Sampler &memory)
{
    memory.restart();
    const QString name = u"manual-%1mb.txt"_s.arg(megabytes);
    FileAccess::writeAtomically(folder.filePath(name), BigText::manual(qint64(megabytes) * 1024 * 1024, sentenceWords));
    auto file = std::make_shared<File>(name, QUrl::fromLocalFile(folder.filePath(name)));
    file->configuration()->buildTranslationParameters(file->type());
    auto state = std::make_shared<WizardState>();
    state->setFiles({file});
    state->setSelectedLanguages({Language::de});
    const int requestsBefore = ServiceBench::requestsAnswered(port);

    Figures figures;
    QElapsedTimer whole;
    QElapsedTimer phase;
    whole.start();

    // The translating step: the run builds the working file, fills from the memory, sends the
    // job and takes its result. As the run ends, the review step comes on screen in the same turn
    // of the window's thread, as the wizard shows it: its model loads the units and selects the
    // document, and the preview shows it. A turn counts toward the review once the run has ended.
    bool translated = false;
    std::unique_ptr<ReviewContainerView> reviewStep;
    double translating = 0;
    qint64 windowAfterTranslating = 0;
    WorkingFileBuilds builds(state.get());
    TranslationViewModel run(
        state, &builds, std::make_shared<ParlvaneClient>(),
        [&] {
            translated = true;
            translating = milliseconds(phase);
            windowAfterTranslating = memory.peaks().windowKiB;
            phase.restart();
            reviewStep = std::make_unique<ReviewContainerView>(state, ReviewContainerView::RetranslateAction(),
                                                               ReviewContainerView::RetranslateUnitAction(),
                                                               std::function<void()>());
            reviewStep->resize(1280, 800);
            reviewStep->show();
        },
        [] {}, [] {});
    phase.start();
    const QList<double> stalls = BenchTiming::longestStalls(
        2, [&] { run.startTranslation(); },
        [&] {
            if (!reviewStep)
                return false;
            const UnifiedReviewViewModel &review = reviewStep->viewModel();
            return !review.isLoadingUnits() && !review.isLoadingPreview() && !review.sourceText().isEmpty() &&
                   !reviewStep->detailPane()->renderer()->textView()->text().isEmpty();
        },
        [&] { return translated ? 1 : 0; });
    figures.startStall = stalls.at(0);
    figures.reviewStall = stalls.at(1);
    const double reviewing = milliseconds(phase);
    const qint64 units = file->xliffUnitCounts().value(Language::de);
    if (run.failedCount() > 0 || run.completedCount() != units || run.translationError())
        qFatal("the run did not translate every unit: %lld of %lld, %s", run.completedCount(), units,
               qPrintable(run.translationError() ? run.translationError()->message() : QString()));
    const qint64 windowAfterReview = memory.peaks().windowKiB;

    // A translation in the middle of the document is edited and saved, as the unit sheet saves
    // it, until the document is shown again.
    UnifiedReviewViewModel &review = reviewStep->viewModel();
    const UnifiedReviewViewModel::EditorUnit edited{QString::number(units / 2), file, Language::de,
                                                    file->xliffPaths().value(Language::de)};
    UnifiedReviewViewModel::Save save;
    figures.editStall = BenchTiming::longestStall(
        [&] { save = review.saveTranslation(edited, u"Ein bearbeiteter Satz."_s); },
        [&] {
            return save.isFinished() && !review.isLoadingPreview() &&
                   reviewStep->detailPane()->renderer()->textView()->text().contains(u"Ein bearbeiteter Satz."_s);
        });
    const qint64 windowAfterEdit = memory.peaks().windowKiB;
    if (save.resultCount() < 1 || save.result())
        qFatal("the edit was not saved: %s", qPrintable(save.resultCount() < 1 ? u"no outcome"_s : *save.result()));

    // The unit sheet asks for the saved translation's back-translation (on by default), until
    // the unit's record holds it.
    figures.backTranslationStall = BenchTiming::longestStall(
        [&] { review.recomputeBackTranslation(edited, u"Ein bearbeiteter Satz."_s); },
        [&] { return review.backTranslatingUnits().isEmpty(); });
    if (file->qualityScores().value(Language::de).value(edited.xliffUnitId).backTranslation.isEmpty())
        qFatal("the edit was not back-translated");

    // The export step comes on screen, lists the document and writes it into the export folder;
    // the review step goes, as the wizard lets it go when it shows the next step.
    const QString exportFolder = folder.filePath(u"export-%1"_s.arg(megabytes));
    QDir().mkpath(exportFolder);
    Settings::updateShared([&](Settings &settings) { settings.defaultExportFolder = exportFolder; });
    std::unique_ptr<ExportSummaryView> exportStep;
    std::optional<QString> item;
    phase.restart();
    figures.exportStall = BenchTiming::longestStall(
        [&] {
            reviewStep->hide();
            reviewStep.release()->deleteLater();
            exportStep = std::make_unique<ExportSummaryView>(state, Settings::shared());
            // Its card's button, once the step has listed the document.
            QObject::connect(&exportStep->viewModel(), &ReviewTranslationsViewModel::cachedUnitsWithBackTranslationsChanged,
                             exportStep.get(), [&] {
                                 const QList<ReviewTranslationExportItem> items = exportStep->exportItems();
                                 if (!item && !items.isEmpty()) {
                                     item = items.first().id();
                                     exportStep->handleExportSingle(items.first());
                                 }
                             });
            exportStep->resize(1280, 800);
            exportStep->show();
        },
        [&] { return item && (exportStep->exportedFile(*item) || exportStep->exportErrorMessage()); });
    const std::optional<QUrl> written = item ? exportStep->exportedFile(*item) : std::nullopt;
    const double exporting = milliseconds(phase);
    figures.endToEnd = milliseconds(whole);
    if (!written)
        qFatal("the export failed: %s", qPrintable(exportStep->exportErrorMessage().value_or(QString())));

    std::printf("%d MB text: %lld units, %d requests; translating %.0f ms, review %.0f ms, export %.0f ms "
                "(%lld bytes written)\n",
                megabytes, units, ServiceBench::requestsAnswered(port) - requestsBefore, translating, reviewing, exporting,
                QFileInfo(written->toLocalFile()).size());
    std::printf("start stall: %.0f ms\n", figures.startStall);
    std::printf("review stall: %.0f ms\n", figures.reviewStall);
    std::printf("saved edit stall: %.0f ms\n", figures.editStall);
    std::printf("back-translation stall: %.0f ms\n", figures.backTranslationStall);
    std::printf("export stall: %.0f ms\n", figures.exportStall);
    std::printf("end to end: %.0f ms\n", figures.endToEnd);
    const ProcessMemory::Peaks peaks = memory.peaks();
    std::printf("window peak memory: %lld MB\n", megabytesOf(peaks.windowKiB));
    std::printf("(the window's peak by the end of the run %lld MB, of the review step %lld MB, of the edit %lld MB)\n",
                megabytesOf(windowAfterTranslating), megabytesOf(windowAfterReview), megabytesOf(windowAfterEdit));
    std::printf("service peak memory: %lld MB\n", megabytesOf(peaks.serviceKiB));
    std::printf("workers peak memory: %lld MB\n", megabytesOf(peaks.workersKiB));
    std::printf("(%d workers, the largest %lld MB)\n", peaks.workers, megabytesOf(peaks.largestWorkerKiB));
    std::printf("peak memory together: %lld MB\n", megabytesOf(peaks.togetherKiB()));
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("LIRN_BENCH_SESSION")) {
        ServiceBench::runInOwnSession(argc, argv);
        return 1;
    }
    // As the application does, before any thread starts.
    LirnApplication::shareMemoryArenas();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A short path: the service's socket lies below it.
    QTemporaryDir scratch(QDir::tempPath() + u"/bbd-XXXXXX"_s);
    if (!ServiceBench::prepareTranslatingHome(scratch))
        return 1;
    QApplication app(argc, argv);
    // The application's palette and fonts: the flags are drawn with the colour-emoji font it names.
    AppTheme::apply(app);

    // The application's window lays out text, a text field and the languages' flags from its first
    // steps on, long before a review step comes: Qt's font database and the flags' font
    // are made then. Made here as well, so that the first review step's stall is its own work.
    {
        QWidget firstSteps;
        auto *column = new QVBoxLayout(&firstSteps);
        column->addWidget(new QLabel(Constants::flagEmoji(Language::de) + u" German"_s));
        column->addWidget(new QLineEdit(u"Search"_s));
        firstSteps.show();
        firstSteps.grab();
    }

    QList<int> sizes;
    for (const QString &argument : app.arguments().mid(1))
        sizes.append(argument.toInt());
    if (sizes.isEmpty())
        sizes = {5, 50};

    QProcess fake;
    const int port = ServiceBench::startCountingStandIn(fake, u"sk-bench-big-document"_s);
    if (port <= 0)
        return 1;

    std::printf("one language of a plain text through the service and the window's models; goals: every "
                "stall %.0f ms, end to end at most %.0f times that of a text a tenth the size; at 50 MB "
                "window peak memory %lld MB, peak memory together %lld MB\n",
                stallGoalMs, growthGoal, windowMemoryGoalMB, togetherMemoryGoalMB);
    ProcessMemory::Sampler memory;
    QList<Figures> all;
    for (const int megabytes : std::as_const(sizes))
        all.append(throughTheWindow(QDir(scratch.path()), megabytes, port, memory));
    if (all.size() == 2)
        std::printf("end to end, %d MB over %d MB: %.1f\n", sizes.at(1), sizes.at(0),
                    all.at(1).endToEnd / all.at(0).endToEnd);

    fake.terminate();
    fake.waitForFinished();
    return 0;
}
