#pragma once

#include "Drellin/Models/XLIFFFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// A working file: an XLIFF 1.2 document restricted to file, skl/external-file, body and trans-unit
// with source, target and note. Files written by this application hold exactly one file element.
class XLIFFDocument
{
public:
    XLIFFDocument() = default;
    explicit XLIFFDocument(QList<XLIFFFile> files);
    // Parses a working file. Throws XLIFFParseError for malformed XML, for entity references the
    // reader does not resolve (external or undeclared entities) and for external entity
    // declarations; no partial document is ever returned.
    explicit XLIFFDocument(const QByteArray &data);
    // The same for the working file at `url`, read slice by slice as the parser goes (no copy of
    // the whole file in memory). A read error throws FileAccessError.
    static XLIFFDocument read(const QUrl &url);

    // The document as UTF-8 bytes in the exact layout every working file has.
    QByteArray xmlData() const;

    // Counts trans-unit elements of the file at `url` without building the model, reading it
    // slice by slice. A read error is thrown (FileAccessError); malformed XML is not an error:
    // the units seen before it count.
    static int unitCount(const QUrl &url);

    QList<XLIFFFile> files;

    bool operator==(const XLIFFDocument &) const = default;
};
