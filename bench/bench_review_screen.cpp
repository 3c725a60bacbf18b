// Opens the review step over 20 plain-text documents of 1,000 translated and judged units in two
// languages (working files and skeletons made by the real format strategy) and prints the time to
// the first paint with the sidebar filled and the first document shown, and the time a switch of
// the language under review takes until the document is painted in the other language.
//
// Everything it writes goes to a temporary home of its own.

#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/Review/ReviewDetailPane.h"
#include "Drellin/Views/Wizard/Review/ReviewSidebar.h"
#include "Drellin/Views/Wizard/Review/SidebarListModel.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using Constants::Language;

namespace {

constexpr int fileCount = 20;
constexpr int unitsPerFile = 1000;
constexpr int sentencesPerParagraph = 10;
constexpr int languageSwitches = 6;
const QList<Language> languages = {Language::de, Language::fr};

QByteArray sourceText(int document)
{
    QByteArray text;
    for (int sentence = 0; sentence < unitsPerFile; ++sentence) {
        text += "Sentence " + QByteArray::number(sentence) + " of document " + QByteArray::number(document) +
                " is long enough to wrap now and then in the preview.";
        text += (sentence + 1) % sentencesPerParagraph == 0 ? "\n\n" : " ";
    }
    return text;
}

// A working file per language with every unit translated, and the judge's scores.
FilePtr makeDocument(const QTemporaryDir &folder, int index)
{
    const QString name = QStringLiteral("document-%1.txt").arg(index);
    const QString source = folder.filePath(name);
    FileAccess::writeAtomically(source, sourceText(index));
    auto file = std::make_shared<File>(name, QUrl::fromLocalFile(source));
    for (Language language : languages) {
        const QUrl working = QUrl::fromLocalFile(folder.filePath(
            file->id() + QLatin1Char('_') + Constants::rawValue(language) + QStringLiteral(".xliff")));
        XLIFFStrategyFactory::strategy(file->type())
            ->writeXLIFF(QUrl::fromLocalFile(source), working, Language::enUS, language,
                         Constants::TokenUnit::sentence);
        XLIFFDocument document = XLIFFDocument::read(working);
        File::UnitScores scores;
        qint64 position = 0;
        for (XLIFFTranslationUnit &unit : document.files[0].body.translationUnits) {
            unit.target = Constants::name(language) + QStringLiteral(": ") + unit.source;
            scores.insert(unit.id, UnitQualityScore(unit.id, position++ % 11, QStringLiteral("Fine."),
                                                    QStringLiteral("Reads well."), 1));
        }
        FileAccess::writeAtomically(working.toLocalFile(), document.xmlData());
        file->xliffPaths().insert(language, working);
        file->qualityScores().insert(language, scores);
    }
    return file;
}

void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Lays out and paints the whole window, as the screen would on its next frame.
void paint(QWidget &window)
{
    QApplication::processEvents();
    window.grab();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);

    QTemporaryDir folder;
    auto state = std::make_shared<WizardState>();
    QList<FilePtr> files;
    for (int index = 0; index < fileCount; ++index)
        files.append(makeDocument(folder, index));
    state->setFiles(files);
    state->setSelectedLanguages({languages.begin(), languages.end()});

    QElapsedTimer timer;
    timer.start();
    ReviewContainerView view(state, {}, {}, {});
    view.resize(1280, 800);
    view.show();
    UnifiedReviewViewModel &model = view.viewModel();
    TranslationTextView &text = *view.detailPane()->renderer()->textView();
    SidebarListModel &rows = *view.sidebar()->listModel();
    const QString firstMarker = Constants::name(model.selectedLanguage()) + QStringLiteral(": ");
    // Where the time goes: the model reading every working file, then the preview's own read.
    waitFor([&] { return !model.isLoadingUnits() && !model.allUnits().isEmpty(); });
    const double unitsLoaded = double(timer.nsecsElapsed()) / 1e6;
    waitFor([&] { return !model.previewUnits().isEmpty(); });
    const double previewRead = double(timer.nsecsElapsed()) / 1e6;
    waitFor([&] {
        return !model.isLoadingUnits() &&
               model.allUnits().size() == fileCount * unitsPerFile * languages.size() &&
               text.text().startsWith(firstMarker) && rows.rowCount() == fileCount * 2;
    });
    paint(view);
    const double firstPaint = double(timer.nsecsElapsed()) / 1e6;

    QComboBox &picker = *view.sidebar()->languagePicker();
    QList<double> switches;
    for (int round = 0; round < languageSwitches; ++round) {
        const int next = (picker.currentIndex() + 1) % picker.count();
        const QString marker = Constants::name(languages.at(next)) + QStringLiteral(": ");
        timer.restart();
        picker.setCurrentIndex(next);
        Q_EMIT picker.activated(next);
        waitFor([&] { return !model.isLoadingPreview() && text.text().startsWith(marker); });
        paint(view);
        switches.append(double(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("review step: %d files x %d units, %lld languages\n", fileCount, unitsPerFile,
                static_cast<long long>(languages.size()));
    std::printf("first paint (units loaded, sidebar filled, first document shown): %8.1f ms\n", firstPaint);
    std::printf("  of which: units loaded at %.1f ms, preview read at %.1f ms\n", unitsLoaded, previewRead);
    std::printf(
        "language switch (document painted in the other language), median of %d: %8.1f ms (min %.1f, max "
        "%.1f)\n",
        languageSwitches, median(switches), *std::min_element(switches.begin(), switches.end()),
        *std::max_element(switches.begin(), switches.end()));
    return 0;
}
