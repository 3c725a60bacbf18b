/*
 * Describes one translation unit of a file for one target language and gives it a text id that can
 * be taken apart again. The id joins the file's id, the language and two indices with hyphens, and
 * indicesFromId reads the indices back from its end, so the two must change together. The part of
 * the XLIFF unit id after a double colon is turned into a readable label for plural and device
 * variations.
 */
#include "Drellin/ViewModels/XLIFFUnitContext.h"

using namespace Qt::StringLiterals;

// The file is copied, not moved, into the delegated call, because the same argument list also
// reads it to form the id and the order of evaluation is not fixed. A null file gets an empty file
// id.
XLIFFUnitContext::XLIFFUnitContext(FilePtr file, Constants::Language targetLanguage, qint64 fileIndex,
                                   qint64 unitIndex, QString originalText, QString translatedText,
                                   QString xliffUnitId)
    : XLIFFUnitContext(file, file ? fileIdOf(*file) : QString(), targetLanguage, fileIndex, unitIndex,
                       std::move(originalText), std::move(translatedText), std::move(xliffUnitId))
{}

XLIFFUnitContext::XLIFFUnitContext(FilePtr file, QString fileId, Constants::Language targetLanguage,
                                   qint64 fileIndex, qint64 unitIndex, QString originalText,
                                   QString translatedText, QString xliffUnitId)
    : originalText(std::move(originalText))
    , translatedText(std::move(translatedText))
    , m_file(std::move(file))
    , m_targetLanguage(targetLanguage)
    , m_fileIndex(fileIndex)
    , m_unitIndex(unitIndex)
    , m_xliffUnitId(std::move(xliffUnitId))
    , m_fileId(std::move(fileId))
{}

QString XLIFFUnitContext::id() const
{
    return m_fileId % u'-' % Constants::rawValue(m_targetLanguage) % u'-' % QString::number(m_fileIndex) %
           u'-' % QString::number(m_unitIndex);
}

QString XLIFFUnitContext::fileIdOf(const File &file)
{
    return file.url().toString(QUrl::FullyEncoded);
}

std::optional<QString> XLIFFUnitContext::variationLabel() const
{
    const qsizetype separator = m_xliffUnitId.indexOf(u"::");
    if (separator < 0)
        return std::nullopt;
    // Unit id greeting::plural.one yields "Plural: One". Without a double colon there is no label
    // at all, while a path with no known parts gives an empty one.
    return humanReadableVariation(m_xliffUnitId.mid(separator + 2));
}

std::optional<XLIFFUnitContext::Indices> XLIFFUnitContext::indicesFromId(const QString &id,
                                                                         Constants::Language language)
{
    // File URLs and language tags may themselves hold "-", so the language is found from the end.
    const QString marker = u'-' % Constants::rawValue(language) % u'-';
    const qsizetype at = id.lastIndexOf(marker);
    if (at < 0)
        return std::nullopt;
    const QStringList numbers = id.mid(at + marker.size()).split(u'-');
    // A negative index does not read back: its minus sign adds a third part to the split.
    if (numbers.size() != 2)
        return std::nullopt;
    bool fileOk = false;
    bool unitOk = false;
    const qint64 fileIndex = numbers.at(0).toLongLong(&fileOk);
    const qint64 unitIndex = numbers.at(1).toLongLong(&unitOk);
    if (!fileOk || !unitOk)
        return std::nullopt;
    return Indices{fileIndex, unitIndex};
}

QString XLIFFUnitContext::humanReadableVariation(const QString &path)
{
    static const QHash<QString, QString> pluralNames{
        {u"zero"_s, u"Zero"_s}, {u"one"_s, u"One"_s},   {u"two"_s, u"Two"_s},
        {u"few"_s, u"Few"_s},   {u"many"_s, u"Many"_s}, {u"other"_s, u"Other"_s},
    };
    static const QHash<QString, QString> deviceNames{
        {u"iphone"_s, u"iPhone"_s}, {u"ipad"_s, u"iPad"_s},        {u"ipod"_s, u"iPod"_s},
        {u"mac"_s, u"Mac"_s},       {u"appletv"_s, u"Apple TV"_s}, {u"applewatch"_s, u"Apple Watch"_s},
    };

    const QStringList components = path.split(u'.', Qt::SkipEmptyParts);
    QStringList labels;
    qsizetype i = 0;
    // Known keywords consume the component after them too: device.iphone.plural.other becomes two
    // labels, "Device: iPhone" and "Plural: Other". A keyword at the very end has no value and
    // adds no label, and unknown components are skipped.
    while (i < components.size()) {
        const QString &component = components.at(i);
        const bool isLast = i + 1 >= components.size();
        if (component == u"sub") {
            // The name after sub is dropped unless it is _template, so sub.count.plural.one gives
            // just "Plural: One".
            if (!isLast && components.at(i + 1) == u"_template")
                labels.append(u"Template"_s);
            i += isLast ? 1 : 2;
        } else if (component == u"plural") {
            // A value missing from the table is shown as it is written in the path.
            if (!isLast)
                labels.append(u"Plural: "_s + pluralNames.value(components.at(i + 1), components.at(i + 1)));
            i += isLast ? 1 : 2;
        } else if (component == u"device") {
            if (!isLast)
                labels.append(u"Device: "_s + deviceNames.value(components.at(i + 1), components.at(i + 1)));
            i += isLast ? 1 : 2;
        } else {
            i += 1;
        }
    }
    return labels.join(u" \u203A "_s);
}
