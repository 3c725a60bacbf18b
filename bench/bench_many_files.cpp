// A few hundred small files all the way through the application's own window, the real service,
// its workers and the OpenAI stand-in answering at once: the files taken in on the intake step,
// two languages chosen (their working files built), the run translated, the review step, the
// export step listing every document, back to the review, and "Start New". For each step the
// longest time the window's event loop does not answer, a step owning every wait that ends
// while it is on screen (so the wait that builds a step's screen is that step's).
//
// Usage: bench_many_files [files, 300 when not given]
//
// Everything it writes goes to a temporary home of its own; it runs itself inside a D-Bus
// session of its own with a throw-away keyring for the API key.

#include "BenchTiming.h"
#include "ServiceBench.h"
#include "WindowBench.h"

#include "Drellin/Models/WizardState.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/LanguageSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

namespace {

constexpr double stallGoalMs = 100;
constexpr qint64 stepLimitMs = 10 * 60 * 1000;

// About 4.5 KB of prose in a few paragraphs, as a small page of documentation.
QByteArray smallDocument(int index)
{
    QByteArray text = "Page " + QByteArray::number(index) + " of the guide\n\n";
    for (int paragraph = 0; paragraph < 8; ++paragraph) {
        for (int sentence = 0; sentence < 8; ++sentence)
            text += "Step " + QByteArray::number(paragraph * 8 + sentence) + " of page " + QByteArray::number(index) +
                    " explains what to check before going on. ";
        text += "\n\n";
    }
    return text;
}

// The longest wait of the window's event loop while each step is on screen: a 1 ms timer that
// notes every gap between two of its turns and gives it to the step on screen when it ends.
class StepStalls
{
public:
    explicit StepStalls(std::function<QString()> step)
        : m_step(std::move(step))
    {
        m_turns.setInterval(1);
        QObject::connect(&m_turns, &QTimer::timeout, [this] { turn(); });
        m_clock.start();
        m_lastTurn = m_clock.nsecsElapsed();
        m_turns.start();
    }

    // Runs `action` on a turn of the event loop, so that its time counts as a wait, and turns the
    // loop until `done` holds; false when that has not happened within the limit.
    bool run(const std::function<void()> &action, const std::function<bool()> &done)
    {
        QElapsedTimer limit;
        limit.start();
        QEventLoop loop;
        QTimer::singleShot(0, &loop, action);
        QTimer check;
        check.setInterval(5);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done() || limit.elapsed() > stepLimitMs)
                loop.quit();
        });
        check.start();
        loop.exec();
        return done();
    }

    const std::map<QString, double> &longest() const { return m_longest; }

private:
    void turn()
    {
        const qint64 now = m_clock.nsecsElapsed();
        double &longest = m_longest[m_step()];
        longest = std::max(longest, double(now - m_lastTurn) / 1e6);
        m_lastTurn = m_clock.nsecsElapsed();
    }

    std::function<QString()> m_step;
    QElapsedTimer m_clock;
    qint64 m_lastTurn{0};
    QTimer m_turns;
    std::map<QString, double> m_longest;
};

QAbstractButton *button(QWidget &window, const QString &name)
{
    auto *found = window.findChild<QAbstractButton *>(name);
    if (!found)
        qFatal("no button %s", qPrintable(name));
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("LIRN_BENCH_SESSION")) {
        ServiceBench::runInOwnSession(argc, argv);
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A short path: the service's socket lies below it.
    QTemporaryDir scratch(QDir::tempPath() + u"/bmf-XXXXXX"_s);
    if (!ServiceBench::prepareTranslatingHome(scratch))
        return 1;
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const int fileCount = arguments.isEmpty() ? 300 : arguments.at(0).toInt();

    QProcess fake;
    if (ServiceBench::startCountingStandIn(fake, u"sk-bench-many-files"_s) <= 0)
        return 1;

    const QDir folder(scratch.filePath(u"documents"_s));
    QDir().mkpath(folder.path());
    QList<QUrl> picks;
    qint64 bytes = 0;
    for (int index = 0; index < fileCount; ++index) {
        const QString path = folder.filePath(u"page-%1.txt"_s.arg(index, 3, 10, QLatin1Char('0')));
        const QByteArray text = smallDocument(index);
        FileAccess::writeAtomically(path, text);
        bytes += text.size();
        picks.append(QUrl::fromLocalFile(path));
    }
    const QString exportFolder = scratch.filePath(u"export"_s);
    QDir().mkpath(exportFolder);
    Settings::updateShared([&](Settings &settings) { settings.defaultExportFolder = exportFolder; });
    std::printf("%d files (%.1f MB) into 2 languages through the application's window; goal: every stall %.0f ms\n",
                fileCount, double(bytes) / (1 << 20), stallGoalMs);

    std::unique_ptr<MainWindow> window = WindowBench::openWindow();
    TranslationWizard *wizard = window->wizard();
    // Names the step on screen; the bench names the second review and the new run's intake.
    QString named;
    StepStalls stalls([&]() -> QString {
        if (!named.isEmpty())
            return named;
        switch (wizard->wizardViewModel()->currentStep()) {
        case WizardStep::upload:
            return u"intake"_s;
        case WizardStep::languages:
            return u"languages"_s;
        case WizardStep::translating:
            return u"translating"_s;
        case WizardStep::review:
            return u"review"_s;
        case WizardStep::exportStep:
            return u"export"_s;
        }
        return QString();
    });
    const auto reviewLoaded = [wizard] {
        auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
        return review && !review->viewModel().isLoadingUnits() && !review->viewModel().allUnits().isEmpty() &&
               !review->viewModel().isLoadingPreview();
    };
    const auto exportListed = [wizard, fileCount] {
        auto *exportStep = qobject_cast<ExportSummaryView *>(wizard->currentPage());
        return exportStep && exportStep->exportItems().size() == 2 * fileCount &&
               exportStep->card(exportStep->exportItems().first().id());
    };
    const auto fail = [](const char *step) {
        std::printf("STOPPED: %s did not end\n", step);
        return 1;
    };

    // The intake takes the picked files in, and reads what it shows of each.
    WizardState *state = wizard->state();
    if (!stalls.run([&] { wizard->fileUploadViewModel()->addFiles(picks); },
                    [&] { return state->files().size() == fileCount && workPool()->activeThreadCount() == 0; }))
        return fail("the intake");
    // The languages step, two languages chosen, until their working files are built.
    if (!stalls.run(
            [&] {
                wizard->goForward();
                wizard->languageSelectionViewModel()->toggleLanguage(Language::de);
                wizard->languageSelectionViewModel()->toggleLanguage(Language::fr);
            },
            [&] {
                return std::all_of(state->files().cbegin(), state->files().cend(),
                                   [](const FilePtr &file) { return file->xliffPaths().size() == 2; });
            }))
        return fail("the languages step");
    // Start Translation until the review step has loaded what the run made.
    if (!stalls.run([&] { wizard->goForward(); }, reviewLoaded))
        return fail("the run");
    if (!stalls.run([&] { wizard->goForward(); }, exportListed))
        return fail("the export step");
    named = u"back to review"_s;
    if (!stalls.run([&] { button(*window, u"backButton"_s)->click(); }, reviewLoaded))
        return fail("the way back to the review");
    named = u"export again"_s;
    if (!stalls.run([&] { wizard->goForward(); }, exportListed))
        return fail("the export step");
    // "Start New" as the restart question's answer does it, until the new run's intake shows.
    named = u"start new"_s;
    if (!stalls.run([&] { wizard->restartWizard(); },
                    [&] { return wizard->wizardViewModel()->currentStep() == WizardStep::upload; }))
        return fail("Start New");
    BenchTiming::paint(*window);

    for (const QString &step : {u"intake"_s, u"languages"_s, u"translating"_s, u"review"_s, u"export"_s,
                                u"back to review"_s, u"export again"_s, u"start new"_s}) {
        const auto found = stalls.longest().find(step);
        std::printf("%s stall: %.0f ms\n", qPrintable(step), found == stalls.longest().end() ? 0.0 : found->second);
    }
    window.reset();
    // What Start New left to remove goes before the temporary home does.
    SessionRecorder::finishSaves();
    fake.terminate();
    fake.waitForFinished();
    return 0;
}
