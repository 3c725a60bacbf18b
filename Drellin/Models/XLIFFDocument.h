#pragma once

#include "Drellin/Models/XLIFFFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

// A working file: an XLIFF 1.2 document restricted to file, skl/external-file, body and trans-unit
// with source, target and note. Files written by this application hold exactly one file element.
class XLIFFDocument
{
public:
    XLIFFDocument() = default;
    explicit XLIFFDocument(QList<XLIFFFile> files);
    // Parses a working file. Throws XLIFFParseError for malformed XML and for a document type
    // declaration (working files have none, so no entity is ever declared or expanded); no
    // partial document is ever returned.
    explicit XLIFFDocument(const QByteArray &data);
    // The same for the working file at `url`, read slice by slice as the parser goes (no copy of
    // the whole file in memory) under the reading rule of FileAccess. A read error, or a file
    // that is no regular file of a working file's size, throws FileAccessError.
    static XLIFFDocument read(const QUrl &url);

    // What a read does with each unit once it is read: keeps it in its file element (as the sieve
    // may have slimmed it), leaves it out, or stops there. A stopped read gives the file elements
    // read so far, the one the unit is in included, and neither reads nor checks the rest of the
    // file. `fileIndex` counts the file elements before the unit's own.
    enum class Sieved { keep, leaveOut, stop };
    using UnitSieve = std::function<Sieved(qsizetype fileIndex, XLIFFTranslationUnit &unit)>;
    // The same read, each unit passed through `sieve` as it comes, so that a reader wanting a
    // part of a big working file never holds all of it.
    static XLIFFDocument read(const QUrl &url, const UnitSieve &sieve);

    // The document as UTF-8 bytes in the exact layout every working file has.
    QByteArray xmlData() const;

    // Counts trans-unit elements of the file at `url` without building the model, reading it
    // slice by slice under the same rule. A read error (FileAccessError) and a document type
    // declaration (XLIFFParseError) are thrown; malformed XML is not an error: the units seen
    // before it count.
    static int unitCount(const QUrl &url);

    QList<XLIFFFile> files;

    bool operator==(const XLIFFDocument &) const = default;
};
