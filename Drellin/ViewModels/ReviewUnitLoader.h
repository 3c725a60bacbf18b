#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/ViewModels/XLIFFUnitContext.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// Reads every working file of a wizard run back into reviewable units, the same walk for both
// review models: files in list order, each file's languages in the order of its working-file
// map, file elements and units in document order. Files are read and parsed on the thread
// pool; the judge's verdicts are merged in on the GUI thread when the rows are delivered.
class ReviewUnitLoader
{
public:
    ReviewUnitLoader() = delete;

    using Deliver = std::function<void(QList<XLIFFUnitContext>)>;

    // Takes the files' working-file maps now and calls `deliver` on `context`'s thread with the
    // rows; never when `context` is gone. An unreadable or malformed working file prints
    // "Error loading XLIFF from <url>: <error>" and adds no rows.
    static void load(QObject *context, const QList<FilePtr> &files, Deliver deliver);

    // Reads and parses one working file; a failure prints "Error loading XLIFF from <url>: <error>"
    // and gives none. Safe on any thread.
    static std::optional<XLIFFDocument> readDocument(const QUrl &url);

    // Copies each row's verdict from its file's quality scores; rows without one stay unjudged.
    static void applyScores(QList<XLIFFUnitContext> &rows);
};
