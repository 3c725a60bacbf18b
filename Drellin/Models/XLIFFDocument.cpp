#include "Drellin/Models/XLIFFDocument.h"

#include "Drellin/Models/XLIFFMarkup.h"
#include "Drellin/Models/XLIFFParseError.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QXmlStreamReader>

#include <optional>

namespace {

void refuseExternalEntities(const QXmlStreamReader &xml)
{
    const auto declarations = xml.entityDeclarations();
    for (const QXmlStreamEntityDeclaration &declaration : declarations) {
        if (!declaration.systemId().isEmpty() || !declaration.publicId().isEmpty()) {
            throw XLIFFParseError(
                QXmlStreamReader::CustomError,
                QStringLiteral("external entity \"%1\" is not allowed").arg(declaration.name().toString()),
                xml.lineNumber(), xml.columnNumber());
        }
    }
}

// What the reader has collected of the file and unit it is inside.
struct ReaderState
{
    enum class TextField { none, source, target, note };

    QList<XLIFFFile> files;
    bool inFile{false};
    XLIFFFile file;
    std::optional<QString> unitId;
    std::optional<QString> source;
    std::optional<QString> target;
    std::optional<QString> note;
    TextField collecting{TextField::none};
    QString text;

    void startElement(QStringView name, const QXmlStreamAttributes &attributes)
    {
        if (name == u"trans-unit") {
            unitId = attributes.value(QLatin1StringView("id")).toString();
            source.reset();
            target.reset();
            note.reset();
        } else if (name == u"source") {
            startText(TextField::source);
        } else if (name == u"target") {
            startText(TextField::target);
        } else if (name == u"note") {
            startText(TextField::note);
        } else if (name == u"file") {
            inFile = true;
            file = XLIFFFile{attributes.value(QLatin1StringView("original")).toString(),
                             attributes.value(QLatin1StringView("source-language")).toString(),
                             attributes.value(QLatin1StringView("target-language")).toString(),
                             {},
                             std::nullopt};
        } else if (name == u"external-file") {
            if (attributes.hasAttribute(QLatin1StringView("href"))) {
                file.externalSkeletonHref = attributes.value(QLatin1StringView("href")).toString();
            } else {
                file.externalSkeletonHref.reset();
            }
        }
    }

    void startText(TextField field)
    {
        collecting = field;
        text.clear();
    }

    void endElement(QStringView name)
    {
        if (name == u"source") {
            source = takeText();
        } else if (name == u"target") {
            target = takeText();
        } else if (name == u"note") {
            note = takeText();
        } else if (name == u"trans-unit") {
            if (unitId && inFile) {
                file.body.translationUnits.append(
                    XLIFFTranslationUnit{std::move(*unitId), source ? std::move(*source) : QString(),
                                         std::move(target), std::move(note)});
            }
            unitId.reset();
            source.reset();
            target.reset();
            note.reset();
        } else if (name == u"file") {
            if (inFile) {
                files.append(std::move(file));
            }
            inFile = false;
            file = XLIFFFile{};
        }
    }

    QString takeText()
    {
        collecting = TextField::none;
        return std::exchange(text, QString());
    }
};

} // namespace

XLIFFDocument::XLIFFDocument(QList<XLIFFFile> files)
    : files(std::move(files))
{}

XLIFFDocument::XLIFFDocument(const QByteArray &data)
{
    QXmlStreamReader xml(data);
    ReaderState state;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            state.startElement(xml.name(), xml.attributes());
            break;
        case QXmlStreamReader::EndElement:
            state.endElement(xml.name());
            break;
        case QXmlStreamReader::Characters:
            // CDATA sections are not part of the working-file subset and contribute nothing.
            if (state.collecting != ReaderState::TextField::none && !xml.isCDATA()) {
                state.text.append(xml.text());
            }
            break;
        case QXmlStreamReader::DTD:
            refuseExternalEntities(xml);
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the parser could not expand itself would otherwise vanish from the text.
            throw XLIFFParseError(QXmlStreamReader::CustomError,
                                  QStringLiteral("unresolved entity \"%1\"").arg(xml.name().toString()),
                                  xml.lineNumber(), xml.columnNumber());
        default:
            break;
        }
    }
    if (xml.hasError()) {
        throw XLIFFParseError(xml.error(), xml.errorString(), xml.lineNumber(), xml.columnNumber());
    }
    files = std::move(state.files);
}

QByteArray XLIFFDocument::xmlData() const
{
    QByteArray out;
    XLIFFMarkup::appendDocumentStart(out);
    for (const XLIFFFile &file : files) {
        XLIFFMarkup::appendFileStart(out, file.original, file.sourceLanguage, file.targetLanguage,
                                     file.externalSkeletonHref);
        for (const XLIFFTranslationUnit &unit : file.body.translationUnits) {
            XLIFFMarkup::appendUnit(out, unit.id, unit.source, unit.target, unit.note);
        }
        XLIFFMarkup::appendFileEnd(out);
    }
    XLIFFMarkup::appendDocumentEnd(out);
    return out;
}

int XLIFFDocument::unitCount(const QUrl &url)
{
    const QByteArray data = FileAccess::readAll(url.toLocalFile());
    QXmlStreamReader xml(data);
    int count = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"trans-unit") {
            ++count;
        }
    }
    return count;
}
