#include "Drellin/Models/XLIFFDocument.h"

#include "Drellin/Models/XLIFFMarkup.h"
#include "Drellin/Models/XLIFFParseError.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QFile>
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

// Hands the parser its input in slices, either from bytes in memory (pointing into the caller's
// buffer, nothing copied) or straight from a file. A parser given a whole large document at once
// is several times slower than one fed as it goes, and reading a file slice by slice keeps
// memory flat.
class SlicedInput
{
public:
    explicit SlicedInput(const QByteArray &data)
        : m_data(&data)
    {}
    SlicedInput(QFile &file, QString path)
        : m_file(&file)
        , m_path(std::move(path))
    {}

    QXmlStreamReader::TokenType readNext(QXmlStreamReader &xml)
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token != QXmlStreamReader::Invalid ||
                xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || !feed(xml)) {
                return token;
            }
        }
    }

private:
    static constexpr qsizetype sliceSize = 1 << 16;

    bool feed(QXmlStreamReader &xml)
    {
        if (m_data) {
            if (m_offset >= m_data->size()) {
                return false;
            }
            const qsizetype length = qMin(sliceSize, m_data->size() - m_offset);
            xml.addData(QByteArray::fromRawData(m_data->constData() + m_offset, length));
            m_offset += length;
            return true;
        }
        const QByteArray slice = m_file->read(sliceSize);
        if (slice.isEmpty()) {
            if (m_file->error() != QFileDevice::NoError) {
                throw FileAccessError(FileAccessError::Code::readFailed, m_path, m_file->errorString());
            }
            return false;
        }
        xml.addData(slice);
        return true;
    }

    const QByteArray *m_data{nullptr};
    QFile *m_file{nullptr};
    QString m_path;
    qsizetype m_offset{0};
};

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

    void startElement(const QXmlStreamReader &xml)
    {
        // Attributes are only fetched for the three elements that have wanted ones.
        const QStringView name = xml.name();
        if (name == u"trans-unit") {
            const QXmlStreamAttributes attributes = xml.attributes();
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
            const QXmlStreamAttributes attributes = xml.attributes();
            inFile = true;
            file = XLIFFFile{attributes.value(QLatin1StringView("original")).toString(),
                             attributes.value(QLatin1StringView("source-language")).toString(),
                             attributes.value(QLatin1StringView("target-language")).toString(),
                             {},
                             std::nullopt};
        } else if (name == u"external-file") {
            const QXmlStreamAttributes attributes = xml.attributes();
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

QList<XLIFFFile> parse(SlicedInput &input)
{
    QXmlStreamReader xml;
    ReaderState state;
    for (bool reading = true; reading;) {
        switch (input.readNext(xml)) {
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::EndDocument:
            reading = false;
            break;
        case QXmlStreamReader::StartElement:
            state.startElement(xml);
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
    return std::move(state.files);
}

} // namespace

XLIFFDocument::XLIFFDocument(QList<XLIFFFile> files)
    : files(std::move(files))
{}

XLIFFDocument::XLIFFDocument(const QByteArray &data)
{
    SlicedInput input(data);
    files = parse(input);
}

XLIFFDocument XLIFFDocument::read(const QUrl &url)
{
    const QString path = url.toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileAccessError(FileAccessError::Code::readFailed, path, file.errorString());
    }
    SlicedInput input(file, path);
    return XLIFFDocument(parse(input));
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
    const QString path = url.toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileAccessError(FileAccessError::Code::readFailed, path, file.errorString());
    }
    QXmlStreamReader xml;
    SlicedInput input(file, path);
    int count = 0;
    for (;;) {
        const QXmlStreamReader::TokenType token = input.readNext(xml);
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument) {
            return count;
        }
        if (token == QXmlStreamReader::StartElement && xml.name() == u"trans-unit") {
            ++count;
        }
    }
}
