#pragma once

// What the review benchmarks share: a temporary home, and a wizard run of plain-text documents
// whose working files the real format strategy made, every unit translated and judged.

#include "BenchTiming.h"

#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

namespace ReviewBenchRun {

// Points HOME and the XDG folders into `home`, and picks the offscreen platform unless one is
// set; called before the application object is made.
inline void useTemporaryHome(const QTemporaryDir &home)
{
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// "document-<index>.txt" holding `text`, with a working file per language in which every unit
// is translated as "<language name>: <source>" and judged 0 to 10 in turn.
inline FilePtr translatedDocument(const QTemporaryDir &folder, int index, const QByteArray &text,
                                  const QList<Constants::Language> &languages)
{
    const QString name = QStringLiteral("document-%1.txt").arg(index);
    const QString source = folder.filePath(name);
    FileAccess::writeAtomically(source, text);
    auto file = std::make_shared<File>(name, QUrl::fromLocalFile(source));
    for (Constants::Language language : languages) {
        const QUrl working = QUrl::fromLocalFile(folder.filePath(
            file->id() + QLatin1Char('_') + Constants::rawValue(language) + QStringLiteral(".xliff")));
        XLIFFStrategyFactory::strategy(file->type())
            ->writeXLIFF(QUrl::fromLocalFile(source), working, Constants::Language::enUS, language,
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

// A run of `count` such documents, the text of each made by `text` from its index.
inline std::shared_ptr<WizardState> run(const QTemporaryDir &folder, int count,
                                        const QList<Constants::Language> &languages,
                                        const std::function<QByteArray(int)> &text)
{
    auto state = std::make_shared<WizardState>();
    QList<FilePtr> files;
    for (int index = 0; index < count; ++index)
        files.append(translatedDocument(folder, index, text(index), languages));
    state->setFiles(files);
    state->setSelectedLanguages({languages.begin(), languages.end()});
    return state;
}

using BenchTiming::median;

} // namespace ReviewBenchRun
