// Times the string catalogue conversion of a generated catalogue (plain strings, plurals and
// substitutions): the first conversion parses the file, later ones for other languages reuse the
// parsed catalogue; then the rebuild of the translated catalogue and its sorted JSON writing.
// Run by hand, with a throw-away HOME: bench_jsonformats [keys]
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

namespace {

// Builds the leaf shared by plain strings, plural forms and substitution forms, each marked as
// translated, so all three shapes below end in the same structure.
QJsonObject stringUnit(const QString &value)
{
    return QJsonObject{{"stringUnit", QJsonObject{{"state", "translated"}, {"value", value}}}};
}

// Mixes three shapes by `i % 3`, so the default 30000 keys give 10000 plain strings (0, 3, 6...),
// 10000 plurals (1, 4, 7...) and 10000 strings with a substitution (2, 5, 8...).
QJsonObject catalogue(int keys)
{
    QJsonObject strings;
    for (int i = 0; i < keys; ++i) {
        const QString key = QStringLiteral("key.%1").arg(i);
        QJsonObject source;
        switch (i % 3) {
        case 0:
            // One `arg(i)` fills both `%1` places, so key 3 has the number 3 in its text and in
            // its link; no two plain strings are equal.
            source = stringUnit(QStringLiteral("Text number %1 with a link https://example.com/%1").arg(i));
            break;
        case 1:
            source = QJsonObject{
                {"variations", QJsonObject{{"plural", QJsonObject{{"one", stringUnit("%lld file")},
                                                                  {"other", stringUnit("%lld files")}}}}}};
            break;
        default:
            // The name between the `@` signs has to match the `count` key inserted under
            // "substitutions"; that entry supplies the plural forms, in which `%arg` stands for
            // the number.
            source = stringUnit("Found %#@count@");
            source.insert(
                "substitutions",
                QJsonObject{
                    {"count",
                     QJsonObject{
                         {"argNum", 1},
                         {"formatSpecifier", "lld"},
                         {"variations",
                          QJsonObject{{"plural", QJsonObject{{"one", stringUnit("%arg item")},
                                                             {"other", stringUnit("%arg items")}}}}}}}});
        }
        // Only en-US, the catalogue's source language, is filled in, so none of the target
        // languages converted later has a localization to begin with.
        strings.insert(
            key, QJsonObject{{"comment", "generated"}, {"localizations", QJsonObject{{"en-US", source}}}});
    }
    return QJsonObject{{"sourceLanguage", "en-US"}, {"strings", strings}, {"version", "1.0"}};
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int keys = argc > 1 ? QByteArray(argv[1]).toInt() : 30000;
    QTemporaryDir dir;
    const QString source = dir.filePath("bench.xcstrings");
    QFile file(source);
    // `||` stops at a failed open, so nothing is written to a closed file; a failed write returns
    // -1 and ends the run as well.
    if (!file.open(QIODevice::WriteOnly) || file.write(SortedJSONWriter::write(catalogue(keys))) < 0)
        return 1;
    // Closing flushes the buffered bytes; the strategy opens the catalogue by its path and would
    // otherwise risk reading a shortened file.
    file.close();

    using Constants::Language;
    int units = 0;
    // German comes first and so carries the parsing cost in its time. The source file stays
    // untouched between the passes, which leaves the parsed catalogue valid for French and
    // Japanese.
    for (const Language target : {Language::de, Language::fr, Language::ja}) {
        QElapsedTimer timer;
        timer.start();
        // A new strategy object is made for each language, so what the later passes reuse has to
        // outlive the object. The output name holds the language's raw value; the rebuild below
        // depends on that for `BENCH_de.xliff`.
        units = XcStringsXLIFFStrategy(true).writeXLIFF(
            QUrl::fromLocalFile(source),
            QUrl::fromLocalFile(dir.filePath("BENCH_" + Constants::rawValue(target) + ".xliff")),
            Language::enUS, target, std::nullopt);
        std::printf("convert for %-6s %8.3f s  %d units\n", qPrintable(Constants::rawValue(target)),
                    seconds(timer), units);
    }

    QElapsedTimer timer;
    timer.start();
    // Rebuilds from the German working file just as the conversion left it. The bytes are kept,
    // since the comparison of the two JSON writers at the end takes them as its input.
    const QByteArray exported =
        XcStringsXLIFFStrategy(true).exportContents(QUrl::fromLocalFile(dir.filePath("BENCH_de.xliff")));
    std::printf("rebuild and write    %8.3f s  %lld bytes\n", seconds(timer),
                static_cast<long long>(exported.size()));

    // Every unit translated: each catalogue entry gets a localization written back.
    const QString workingFile = dir.filePath("BENCH_de.xliff");
    XLIFFDocument document(FileAccess::readAll(workingFile));
    // Copying the source into the target gives each unit a text with the placeholders its source
    // has, without any translation service.
    for (XLIFFTranslationUnit &unit : document.files[0].body.translationUnits)
        unit.target = unit.source;
    FileAccess::writeAtomically(workingFile, document.xmlData());
    // Restarted only after the changed document is on disk, so parsing, filling and saving the
    // working file stay out of the second rebuild's time.
    timer.restart();
    const QByteArray translated =
        XcStringsXLIFFStrategy(true).exportContents(QUrl::fromLocalFile(workingFile));
    std::printf("rebuild, all done    %8.3f s  %lld bytes\n", seconds(timer),
                static_cast<long long>(translated.size()));

    // Parsed before the restart: both writers get the same object in memory, and only the writing
    // is timed.
    const QJsonObject parsed = QJsonDocument::fromJson(exported).object();
    timer.restart();
    const QByteArray sorted = SortedJSONWriter::write(parsed);
    // Stored at once because the same timer is restarted for Qt's writer; the line printed below
    // needs both times.
    const double sortedSeconds = seconds(timer);
    timer.restart();
    const QByteArray plain = QJsonDocument(parsed).toJson(QJsonDocument::Indented);
    std::printf("sorted JSON writing  %8.3f s  (Qt's indented writer %.3f s)\n", sortedSeconds,
                seconds(timer));
    return sorted.size() > 0 && plain.size() > 0 ? 0 : 1;
}
