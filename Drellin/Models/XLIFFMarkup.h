#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// The byte layout of a working file, shared by the whole-document writer and the stream writer so
// that both give the same bytes for the same content.
namespace XLIFFMarkup {

enum class Escaping { text, attribute };

// Appends `text` as UTF-8 with the five XML special characters written as entities and every
// character that XML 1.0 forbids (C0 controls other than TAB, LF and CR, U+FFFE, U+FFFF and
// unpaired surrogates) left out. CR is written as a character reference, which a reader does not
// normalise to LF; in an attribute value TAB and LF are as well, since a reader would otherwise
// normalise them to spaces.
void appendEscaped(QByteArray &out, QStringView text, Escaping escaping = Escaping::text);
// The same rule, as text.
QString escaped(QStringView text);
// `text` with each character that escaping leaves out written as "\uXXXX" (its UTF-16 code), for
// identifiers that must read back from a working file exactly as they were written.
QString visibleForm(QStringView text);

// Declaration and root start.
void appendDocumentStart(QByteArray &out);
// File start, the skeleton reference when there is one, and body start.
void appendFileStart(QByteArray &out, QStringView original, QStringView sourceLanguage,
                     QStringView targetLanguage, const std::optional<QString> &externalSkeletonHref);
// A blank target the user emptied (XLIFFTranslationUnit::emptiedByUser) is written with the state
// "needs-translation"; every other target without a state.
void appendUnit(QByteArray &out, QStringView id, QStringView source, const std::optional<QString> &target,
                const std::optional<QString> &note, bool emptiedByUser = false);
// Body end and file end.
void appendFileEnd(QByteArray &out);
void appendDocumentEnd(QByteArray &out);

} // namespace XLIFFMarkup
