#pragma once

#include "Drellin/Models/TextRangeMapping.h"
#include "Drellin/Models/XLIFFTranslationUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <vector>

class QIODevice;

// Fills a skeleton text, in which every unit stands as "%%%" + id + "%%%", with the units'
// sources or translations and reports where each text landed.
class TextSkeletonReconstructor
{
public:
    TextSkeletonReconstructor() = delete;

    static QString placeholder(const QString &unitId);
    // Each unit fills the first of its placeholders in the skeleton itself; text inserted for one
    // unit is never searched for another unit's placeholder, so a translation that happens to
    // contain "%%%7%%%" cannot capture unit 7's place. Placeholders without a unit stay as they
    // are; a unit whose inserted text is empty records no range.
    static TextRangeMapping reconstruct(const QString &skeleton, const QList<XLIFFTranslationUnit> &units,
                                        bool useSource);

    // A skeleton has LF line ends, as the units' texts have. The file of a document whose own
    // line end is another ("\r\n", or "\r" alone) begins with that line end, once, so that the
    // export gives the document back in its own line ends; no skeleton holds a CR otherwise. The
    // file of a document that began with a byte-order mark begins with one too.
    struct Stored
    {
        QString skeleton;
        QString lineEnd;
        bool byteOrderMark{false};
    };
    static QString storedText(const QString &skeleton, const QString &lineEnd, bool byteOrderMark);
    // Reads the stored skeleton of a text document; throws FileAccessError.
    static Stored readStored(const QUrl &skeletonURL);
    // The rebuilt document in the document's own form: every LF made its line end, and its
    // byte-order mark in front where it had one.
    static QString withLineEnd(QString text, const QString &lineEnd, bool byteOrderMark);

    // What a document's units put in their placeholders' places, gathered unit by unit in a few
    // blocks rather than a string per unit: each unit's id, and its translation (its source where
    // it holds none, a blank target being none) in UTF-8.
    class Translations
    {
    public:
        static Translations of(const QList<XLIFFTranslationUnit> &units);
        void append(const XLIFFTranslationUnit &unit);
        qsizetype size() const { return qsizetype(m_idEnds.size()); }
        QStringView id(qsizetype index) const;
        QByteArrayView text(qsizetype index) const;

    private:
        QString m_ids;
        QByteArray m_texts;
        std::vector<qsizetype> m_idEnds;
        std::vector<qsizetype> m_textEnds;
    };
    // The translated document in its own form, written to `out` piece by piece: neither its text
    // nor its bytes are ever held whole.
    static void writeDocument(const Stored &stored, const Translations &translations, QIODevice &out);
};
