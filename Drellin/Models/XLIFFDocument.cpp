#include "Drellin/Models/XLIFFDocument.h"

#include "Drellin/Models/XLIFFMarkup.h"
#include "Drellin/Models/XLIFFParseError.h"
#include "Drellin/Utilities/FileAccess.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// What the parser reads: bytes in memory, or a file read slice by slice as the parser asks for
// it, so that a large working file is never held whole in memory twice.
class Input
{
public:
    explicit Input(const QByteArray &data)
        : m_data(&data)
    {}
    explicit Input(FileAccess::Reader &file)
        : m_file(&file)
    {}

    static int read(void *context, char *buffer, int length)
    {
        auto *input = static_cast<Input *>(context);
        if (input->m_data) {
            const qsizetype count = std::min<qsizetype>(length, input->m_data->size() - input->m_offset);
            std::memcpy(buffer, input->m_data->constData() + input->m_offset, count);
            input->m_offset += count;
            return int(count);
        }
        try {
            return int(input->m_file->read(buffer, length));
        } catch (const FileAccessError &error) {
            // Kept for the caller: an exception must not cross the parser.
            input->m_readError.emplace(error);
            return -1;
        }
    }

    void throwReadError() const
    {
        if (m_readError)
            throw *m_readError;
    }

private:
    const QByteArray *m_data{nullptr};
    qsizetype m_offset{0};
    FileAccess::Reader *m_file{nullptr};
    std::optional<FileAccessError> m_readError;
};

bool named(const xmlChar *name, const char *expected)
{
    return std::strcmp(reinterpret_cast<const char *>(name), expected) == 0;
}

QString text(const xmlChar *begin, const xmlChar *end)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(begin), end - begin);
}

// The events of one parse: element starts with their local name and unprefixed attributes,
// character data and element ends. A handler refuses the document by calling `refuse`.
class Events
{
public:
    virtual ~Events() = default;
    virtual void startElement(const xmlChar *localName, int attributeCount, const xmlChar **attributes) = 0;
    virtual void characters(const xmlChar *, int) {}
    virtual void endElement(const xmlChar *) {}

    // The value of the unprefixed attribute `name` in libxml2's attribute array (five pointers per
    // attribute: local name, prefix, namespace, value start, value end), or none.
    static std::optional<QString> attribute(int count, const xmlChar **attributes, const char *name)
    {
        for (int i = 0; i < count; ++i) {
            const xmlChar **entry = attributes + 5 * i;
            if (!entry[1] && named(entry[0], name))
                return text(entry[3], entry[4]);
        }
        return std::nullopt;
    }

    void refuse(xmlParserCtxtPtr context, int code, const QString &message)
    {
        if (!m_refusal)
            m_refusal.emplace(code, message, xmlSAX2GetLineNumber(context), xmlSAX2GetColumnNumber(context));
        xmlStopParser(context);
    }

    // Ends the parse as a success: what follows is neither read nor checked.
    void stop()
    {
        m_stopped = true;
        xmlStopParser(m_context);
    }

    std::optional<XLIFFParseError> m_refusal;
    bool m_stopped{false};
    xmlParserCtxtPtr m_context{nullptr};
};

// Runs libxml2's event parser over `input` with `events`. Working files carry no document type
// declaration, so one refuses the document before anything in it is read: no entity is ever
// declared, expanded or fetched from outside, and only the predefined entities and character
// references are resolved. Read errors throw FileAccessError and a refused document
// XLIFFParseError; a document that is not well-formed throws XLIFFParseError unless `lenient`.
void parse(Input &input, Events &events, bool lenient)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    static const xmlSAXHandler handler = [] {
        xmlSAXHandler sax;
        std::memset(&sax, 0, sizeof sax);
        sax.initialized = XML_SAX2_MAGIC;
        sax.internalSubset = [](void *context, const xmlChar *, const xmlChar *, const xmlChar *) {
            auto *parser = static_cast<xmlParserCtxtPtr>(context);
            static_cast<Events *>(parser->_private)
                ->refuse(parser, XML_ERR_DOCTYPE_NOT_FINISHED,
                         QStringLiteral("a working file may not hold a document type declaration "
                                        "(<!DOCTYPE>) or declare entities"));
        };
        sax.startElementNs = [](void *context, const xmlChar *localName, const xmlChar *, const xmlChar *,
                                int, const xmlChar **, int attributeCount, int, const xmlChar **attributes) {
            static_cast<Events *>(static_cast<xmlParserCtxtPtr>(context)->_private)
                ->startElement(localName, attributeCount, attributes);
        };
        sax.endElementNs = [](void *context, const xmlChar *localName, const xmlChar *, const xmlChar *) {
            static_cast<Events *>(static_cast<xmlParserCtxtPtr>(context)->_private)->endElement(localName);
        };
        sax.characters = [](void *context, const xmlChar *characters, int length) {
            static_cast<Events *>(static_cast<xmlParserCtxtPtr>(context)->_private)
                ->characters(characters, length);
        };
        // White space between elements is character data like any other.
        sax.ignorableWhitespace = sax.characters;
        // CDATA sections are not part of the working-file subset and contribute nothing (without
        // a handler of their own, libxml2 would hand them over as character data).
        sax.cdataBlock = [](void *, const xmlChar *, int) {};
        // Errors are reported by exception, not printed.
        sax.serror = [](void *, xmlErrorPtr) {};
        return sax;
    }();

    const auto release = [](xmlParserCtxtPtr context) {
        if (context->myDoc)
            xmlFreeDoc(context->myDoc);
        xmlFreeParserCtxt(context);
    };
    std::unique_ptr<xmlParserCtxt, decltype(release)> context(
        xmlCreateIOParserCtxt(const_cast<xmlSAXHandler *>(&handler), nullptr, &Input::read, nullptr, &input,
                              XML_CHAR_ENCODING_NONE),
        release);
    if (!context)
        throw XLIFFParseError(XLIFFParseError::Code::parseFailed);
    // No handler stores a declaration and no document is built to hold one, so there is never an
    // entity to substitute. The option is still needed: without it libxml2 hands "&amp;" in an
    // attribute value over as "&#38;".
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOENT);
    context->_private = &events;
    events.m_context = context.get();
    const bool parsed = xmlParseDocument(context.get()) == 0 && context->wellFormed;

    input.throwReadError();
    if (events.m_refusal)
        throw *events.m_refusal;
    if (lenient || events.m_stopped)
        return;
    if (!parsed) {
        const xmlError *error = xmlCtxtGetLastError(context.get());
        if (!error || error->code == XML_ERR_OK)
            throw XLIFFParseError(XLIFFParseError::Code::parseFailed);
        throw XLIFFParseError(error->code, QString::fromUtf8(error->message).trimmed(), error->line,
                              error->int2);
    }
}

// Builds the model from the events.
class ModelBuilder : public Events
{
public:
    explicit ModelBuilder(XLIFFDocument::UnitSieve sieve = {})
        : sieve(std::move(sieve))
    {}

    QList<XLIFFFile> files;

    void startElement(const xmlChar *name, int attributeCount, const xmlChar **attributes) override
    {
        if (named(name, "trans-unit")) {
            unitId = attribute(attributeCount, attributes, "id").value_or(QString());
            source.reset();
            target.reset();
            note.reset();
            targetNeedsTranslation = false;
        } else if (named(name, "source")) {
            startText(TextField::source);
        } else if (named(name, "target")) {
            targetNeedsTranslation = attribute(attributeCount, attributes, "state").value_or(QString()) ==
                                     QLatin1String("needs-translation");
            startText(TextField::target);
        } else if (named(name, "note")) {
            startText(TextField::note);
        } else if (named(name, "file")) {
            inFile = true;
            file = XLIFFFile{attribute(attributeCount, attributes, "original").value_or(QString()),
                             attribute(attributeCount, attributes, "source-language").value_or(QString()),
                             attribute(attributeCount, attributes, "target-language").value_or(QString()),
                             {},
                             std::nullopt};
        } else if (named(name, "external-file")) {
            file.externalSkeletonHref = attribute(attributeCount, attributes, "href");
        }
    }

    void characters(const xmlChar *characters, int length) override
    {
        if (collecting != TextField::none)
            buffer.append(reinterpret_cast<const char *>(characters), length);
    }

    void endElement(const xmlChar *name) override
    {
        if (named(name, "source")) {
            source = takeText();
        } else if (named(name, "target")) {
            target = takeText();
        } else if (named(name, "note")) {
            note = takeText();
        } else if (named(name, "trans-unit")) {
            if (unitId && inFile)
                takeUnit();
            unitId.reset();
            source.reset();
            target.reset();
            note.reset();
        } else if (named(name, "file")) {
            if (inFile)
                files.append(std::move(file));
            inFile = false;
            file = XLIFFFile{};
        }
    }

private:
    enum class TextField { none, source, target, note };

    void takeUnit()
    {
        // A state left on a target that got a translation meanwhile (the service writes only the
        // text) no longer holds.
        const bool emptiedByUser = targetNeedsTranslation && target && target->trimmed().isEmpty();
        XLIFFTranslationUnit unit{std::move(*unitId), source ? std::move(*source) : QString(),
                                  std::move(target), std::move(note), emptiedByUser};
        const XLIFFDocument::Sieved sieved =
            sieve ? sieve(files.size(), unit) : XLIFFDocument::Sieved::keep;
        if (sieved == XLIFFDocument::Sieved::keep)
            file.body.translationUnits.append(std::move(unit));
        if (sieved == XLIFFDocument::Sieved::stop) {
            files.append(std::move(file));
            inFile = false;
            stop();
        }
    }

    const XLIFFDocument::UnitSieve sieve;

    void startText(TextField field)
    {
        collecting = field;
        buffer.clear();
    }

    QString takeText()
    {
        collecting = TextField::none;
        return QString::fromUtf8(buffer);
    }

    bool inFile{false};
    XLIFFFile file;
    std::optional<QString> unitId;
    std::optional<QString> source;
    std::optional<QString> target;
    std::optional<QString> note;
    bool targetNeedsTranslation{false};
    TextField collecting{TextField::none};
    // The text collected so far, as the parser gives it (UTF-8); decoded once at the element's end.
    QByteArray buffer;
};

class UnitCounter : public Events
{
public:
    int count{0};

    void startElement(const xmlChar *name, int, const xmlChar **) override
    {
        if (named(name, "trans-unit"))
            ++count;
    }
};

// Parses the file at `url` with `events`, reading it slice by slice under the reading rule, so a
// pipe or device where a working file should be is refused instead of waited on.
void parseFile(const QUrl &url, Events &events, bool lenient)
{
    FileAccess::Reader file(url.toLocalFile());
    Input input(file);
    parse(input, events, lenient);
}

} // namespace

XLIFFDocument::XLIFFDocument(QList<XLIFFFile> files)
    : files(std::move(files))
{}

XLIFFDocument::XLIFFDocument(const QByteArray &data)
{
    Input input(data);
    ModelBuilder builder;
    parse(input, builder, false);
    files = std::move(builder.files);
}

XLIFFDocument XLIFFDocument::read(const QUrl &url)
{
    return read(url, {});
}

XLIFFDocument XLIFFDocument::read(const QUrl &url, const UnitSieve &sieve)
{
    ModelBuilder builder(sieve);
    parseFile(url, builder, false);
    return XLIFFDocument(std::move(builder.files));
}

QByteArray XLIFFDocument::xmlData() const
{
    QByteArray out;
    XLIFFMarkup::appendDocumentStart(out);
    for (const XLIFFFile &file : files) {
        XLIFFMarkup::appendFileStart(out, file.original, file.sourceLanguage, file.targetLanguage,
                                     file.externalSkeletonHref);
        for (const XLIFFTranslationUnit &unit : file.body.translationUnits) {
            XLIFFMarkup::appendUnit(out, unit.id, unit.source, unit.target, unit.note, unit.emptiedByUser);
        }
        XLIFFMarkup::appendFileEnd(out);
    }
    XLIFFMarkup::appendDocumentEnd(out);
    return out;
}

int XLIFFDocument::unitCount(const QUrl &url)
{
    UnitCounter counter;
    parseFile(url, counter, true);
    return counter.count;
}
