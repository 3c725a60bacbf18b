// The intake screen with 300 files: how long opening a row and removing a file take until the
// screen is painted again. Then the languages step with one 50 MB text: the longest time the
// event loop does not answer while one language's working file is built, from the click on.
//
// Everything it writes goes to a temporary home of its own.

#include "BenchTiming.h"
#include "ReviewBenchRun.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/LanguageSelectionViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "Drellin/Views/Wizard/FilePicker.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using Constants::Language;

namespace {

constexpr int fileCount = 300;
constexpr int rounds = 7;
constexpr qint64 bigTextBytes = 50 * 1024 * 1024;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QList<QUrl> intakeFiles(const QDir &folder)
{
    QList<QUrl> urls;
    for (int index = 0; index < fileCount; ++index) {
        const QString path = folder.filePath(QStringLiteral("chapter-%1.txt").arg(index));
        writeFile(path, "Chapter " + QByteArray::number(index) +
                            ". The first lines of the chapter, long enough for a preview line.\n\n"
                            "A second paragraph follows.\n");
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

QAbstractButton *rowButton(QWidget &screen, int row, const char *name)
{
    const QList<QWidget *> rows = screen.findChildren<QWidget *>(QStringLiteral("fileRow"));
    for (QWidget *candidate : rows) {
        if (candidate->isVisible() && row-- == 0)
            return candidate->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    qFatal("no row");
}

// The longest time, in milliseconds, the event loop is away while one language of a 50 MB text
// is built: the choice itself and every gap between two turns of a 1 ms timer until the working
// file is recorded.
double longestStallWhileBuilding(const QDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("manual.txt"));
    QByteArray text;
    text.reserve(bigTextBytes + 200);
    for (int sentence = 0; text.size() < bigTextBytes; ++sentence) {
        text += "Sentence " + QByteArray::number(sentence) + " of the manual explains one more step.";
        text += (sentence + 1) % 8 == 0 ? "\n\n" : " ";
    }
    writeFile(path, text);
    text.clear();

    WizardState state;
    auto file = std::make_shared<File>(QStringLiteral("manual.txt"), QUrl::fromLocalFile(path));
    file->configuration()->buildTranslationParameters(file->type());
    state.appendFile(file);
    WorkingFileBuilds builds(&state);
    LanguageSelectionViewModel languages(&state, &builds);

    QElapsedTimer clock;
    double longest = 0;
    qint64 lastTurn = 0;
    QTimer turns;
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - lastTurn) / 1e6);
        lastTurn = now;
    });
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (file->xliffPaths().contains(Language::de))
            loop.quit();
    });

    clock.start();
    languages.toggleLanguage(Language::de);
    longest = double(clock.nsecsElapsed()) / 1e6;
    lastTurn = clock.nsecsElapsed();
    turns.start();
    check.start();
    loop.exec();
    std::printf("(working file of %lld MB built in %.0f ms, %d units)\n", bigTextBytes / (1024 * 1024),
                double(clock.nsecsElapsed()) / 1e6, file->xliffUnitCounts().value(Language::de));
    return longest;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    ReviewBenchRun::useTemporaryHome(home);
    QApplication app(argc, argv);
    AppTheme::apply(app);
    const QDir folder(home.path());

    WizardState state;
    FileSelectionViewModel intake(&state);
    FileSelectionAndConfigurationView screen(&intake, FilePicker::dialog());
    screen.resize(1280, 800);
    screen.show();
    QEventLoop takingIn;
    QObject::connect(&intake, &FileSelectionViewModel::pickTakenIn, &takingIn, &QEventLoop::quit);
    intake.addFiles(intakeFiles(folder));
    takingIn.exec();
    // Every preview read and shown before anything is timed.
    QThreadPool::globalInstance()->waitForDone();
    BenchTiming::paint(screen);

    // Each round opens another row, which closes the one open before.
    const double openRow = BenchTiming::timed(
        screen, rounds, [&](int round) { rowButton(screen, 10 + round * 20, "fileRowHead")->click(); });
    intake.setExpandedFileId(std::nullopt);
    BenchTiming::paint(screen);
    const double removeFile = BenchTiming::timed(
        screen, rounds, [&](int round) { rowButton(screen, 10 + round * 20, "removeButton")->click(); });

    const double stall = longestStallWhileBuilding(folder);

    std::printf(
        "intake screen: %d files, medians of %d; one language of a %lld MB text (goals: 50 ms each)\n",
        fileCount, rounds, bigTextBytes / (1024 * 1024));
    std::printf("open a row: %.1f ms\n", openRow);
    std::printf("remove a file: %.1f ms\n", removeFile);
    std::printf("longest stall while one language is built: %.1f ms\n", stall);
    return 0;
}
