#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/ViewModels/ReviewTranslationExportItem.h"
#include "Drellin/ViewModels/XLIFFUnitContext.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// Reads every working file of a wizard run back into reviewable units, the same walk for both
// review models: files in list order, each file's languages in the order of its working-file
// map, file elements and units in document order. Each row carries the judge's verdict for its
// unit from the file's quality scores, taken when the load starts; files are read, parsed and
// turned into rows on the thread pool.
class ReviewUnitLoader
{
public:
    ReviewUnitLoader() = delete;

    // A working file that gave no rows because it could not be read or parsed.
    struct UnreadableFile
    {
        FilePtr file;
        Constants::Language language{Constants::Language::enUS};
        QString reason;
        // The document's name as the run shows it.
        QString shownName;

        // What the review tells the user: which document and language, and why.
        QString message() const;
        bool operator==(const UnreadableFile &) const = default;
    };

    // What is derived from the rows on the thread pool besides them.
    struct Derived
    {
        bool exportItems{false};
        // Without rows, each file's units are counted for the export rows as they are read and
        // none is kept: a list that shows only export rows does not hold the document.
        bool rows{true};
    };

    struct Loaded
    {
        QList<XLIFFUnitContext> rows;
        // Empty unless asked for; otherwise the export step's rows of `rows` among the files loaded.
        QList<ReviewTranslationExportItem> exportItems;
        QList<UnreadableFile> unreadable;
    };
    using Deliver = std::function<void(Loaded)>;

    // Takes the files' working-file maps and verdicts now and calls `deliver` on `context`'s thread with the
    // rows; never when `context` is gone. An unreadable or malformed working file prints
    // "Error loading XLIFF from <url>: <error>", adds no rows and is listed as unreadable.
    // What `derived` asks for is made on the thread pool as well: over hundreds of thousands of
    // rows it would hold up the window.
    static void load(QObject *context, const QList<FilePtr> &files, Derived derived, Deliver deliver);

    // The export step's rows of the files, counted as load() counts them, here and now: on the
    // work pool (the files are read side by side on it), never on the window's thread.
    static QList<ReviewTranslationExportItem> exportItemsOf(const QList<FilePtr> &files);

    // Reads and parses one working file, its units passed through `sieve` where one is given (see
    // XLIFFDocument::read); a failure prints "Error loading XLIFF from <url>: <error>" and gives
    // none, with the reason in `reason` when asked for. Safe on any thread.
    static std::optional<XLIFFDocument> readDocument(const QUrl &url, QString *reason = nullptr,
                                                     const XLIFFDocument::UnitSieve &sieve = {});
};
