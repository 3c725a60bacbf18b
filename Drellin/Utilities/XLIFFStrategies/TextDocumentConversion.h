#pragma once

#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"
#include "Drellin/Utilities/Constants.h"
#include "Drellin/Utilities/Language.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategy.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// One unit cut out of a text document: its id, its text and where it lies in the normalised
// text (UTF-16 positions, end exclusive).
struct TextSegment
{
    QString id;
    QString source;
    qsizetype start{0};
    qsizetype end{0};
};

// The road shared by the strategies whose skeleton is the source text with every unit replaced by
// its placeholder (plain text, Markdown); only the cutting into segments differs between them.
namespace TextDocumentConversion {

// A document's text with every line end made LF, the line end the document itself uses, and
// whether it began with a byte-order mark (which the text does not hold).
struct NormalizedText
{
    QString text;
    QString lineEnd;
    bool byteOrderMark{false};
};

// The UTF-8 text of `from` with every line end (CR LF, or a CR alone as old files have it) made
// LF; its line end is the first one it holds, LF when it holds none. Throws FileAccessError when
// the file cannot be read or is not UTF-8.
NormalizedText readNormalizedText(const QUrl &from);

// Stores the skeleton (with the document's line end) under the file id of `to` and writes the
// working file; returns the number of units, or 0 without writing anything when there are no
// segments.
int writeWorkingFile(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                     Constants::Language targetLanguage, const NormalizedText &text,
                     const QList<TextSegment> &segments);

// Rebuilds the document, in its own line ends, from the working file `from` and the skeleton it
// refers to. A working file without a file element or without a skeleton reference throws
// XLIFFServiceError::invalidFormat: there is nothing to rebuild the document from.
QByteArray exportContents(const QUrl &from, Constants::TextMimeType kind);
// The same document written piece by piece (see XLIFFStrategy::exportWriter); of each unit only
// what the document is rebuilt from is kept meanwhile.
XLIFFStrategy::DocumentWriter exportWriter(const QUrl &from);

// The line end and byte-order mark of the document the working file was made from (the skeleton
// left empty): LF and none when the working file or its skeleton cannot be read.
TextSkeletonReconstructor::Stored documentFormOf(const QUrl &workingFile);

} // namespace TextDocumentConversion
