#pragma once

#include <QList>
#include <QString>

#include <initializer_list>

class QTextDocument;

// The exact text behind an editor. A text document shows a string with its line breaks made into
// paragraphs ("\r\n", "\r", U+2028 and U+2029 all become one) and reads back non-breaking spaces as plain
// ones, so its own plain text is not what the user's file holds. These helpers keep the stored
// string exact: what the document shows is compared with the stored text as the document would
// show it, and an edit is carried into the stored text so that every character the user did not
// touch stays as it was.
namespace EditorText {

// The document's characters with every paragraph break as "\n" and nothing else changed.
QString shown(const QTextDocument &document);

// `stored` as a document shows it once it is set as its plain text.
QString asShown(const QString &stored);

// Where each position of `stored` (and its end) lies in the document that shows it; empty when
// every position lies where it is in `stored` (no "\r\n" to fold).
QList<qsizetype> shownPositions(const QString &stored);

// True when the document shows exactly `stored`.
bool shows(const QTextDocument &document, const QString &stored);

// The line end of the first of `texts` that holds a line break: "\r\n" or "\r" when all its breaks
// are written so, otherwise "\n".
QString lineEnd(std::initializer_list<QString> texts);

// The stored text after the user changed what the document shows from `asShown(stored)` to
// `edited`: the changed stretch is taken from `edited`, its line breaks written as `lineEnd`,
// everything around it from `stored`. An edit taken back gives `stored` again.
QString carryEdit(const QString &stored, const QString &edited,
                  const QString &lineEnd = QStringLiteral("\n"));

} // namespace EditorText
