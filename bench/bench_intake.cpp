// The intake screen with 300 files: how long opening a row and removing a file take until the
// screen is painted again. Then the languages step with one 50 MB text: the longest time the
// event loop does not answer while one language's working file is built, from the click on.
//
// Everything it writes goes to a temporary home of its own.

#include "BenchTiming.h"
#include "BigText.h"
#include "ReviewBenchRun.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/LanguageSelectionViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "Drellin/Views/Wizard/FilePicker.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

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
// is built, from the choice until the working file is recorded.
double longestStallWhileBuilding(const QDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("manual.txt"));
    writeFile(path, BigText::manual(bigTextBytes));

    WizardState state;
    auto file = std::make_shared<File>(QStringLiteral("manual.txt"), QUrl::fromLocalFile(path));
    file->configuration()->buildTranslationParameters(file->type());
    state.appendFile(file);
    WorkingFileBuilds builds(&state);
    LanguageSelectionViewModel languages(&state, &builds);

    QElapsedTimer clock;
    clock.start();
    const double longest = BenchTiming::longestStall([&] { languages.toggleLanguage(Language::de); },
                                                     [&] { return file->xliffPaths().contains(Language::de); });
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
    workPool()->waitForDone();
    BenchTiming::paint(screen);

    // Each round opens another row, which closes the one open before: rows of the first screen,
    // the only ones made until the list is scrolled.
    const double openRow = BenchTiming::timed(
        screen, rounds, [&](int round) { rowButton(screen, 1 + round * 2, "fileRowHead")->click(); });
    intake.setExpandedFileId(std::nullopt);
    BenchTiming::paint(screen);
    const double removeFile = BenchTiming::timed(
        screen, rounds, [&](int round) { rowButton(screen, 1 + round * 2, "removeButton")->click(); });

    const double stall = longestStallWhileBuilding(folder);

    std::printf(
        "intake screen: %d files, medians of %d; one language of a %lld MB text (goals: 50 ms each)\n",
        fileCount, rounds, bigTextBytes / (1024 * 1024));
    std::printf("open a row: %.1f ms\n", openRow);
    std::printf("remove a file: %.1f ms\n", removeFile);
    std::printf("longest stall while one language is built: %.1f ms\n", stall);
    return 0;
}
