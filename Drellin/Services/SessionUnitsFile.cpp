#include "Drellin/Services/SessionUnitsFile.h"

#include <QJsonValue>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

// Inside the namespace, so that the helpers never meet the names of files compiled with this one.
namespace SessionUnitsFile {
namespace {

char hexDigit(uint value, char ten)
{
    return char(value < 10 ? '0' + value : ten + value - 10);
}

// A text as Qt's JSON writer puts it: '"', '\' and control characters escaped (by their short
// form where JSON has one), everything else as UTF-8, except a surrogate without its partner,
// which has no UTF-8 form and goes as \uXXXX so that it reads back unchanged.
void appendText(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    // No UTF-16 unit takes more than six bytes.
    out.resize(start + 2 + 6 * text.size());
    char *cursor = out.data() + start;
    *cursor++ = '"';
    const char16_t *it = text.utf16();
    const char16_t *const end = it + text.size();
    while (it != end) {
        const char16_t c = *it++;
        if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') {
            *cursor++ = char(c);
        } else if (c < 0x80) {
            *cursor++ = '\\';
            switch (c) {
            case u'"':
            case u'\\':
                *cursor++ = char(c);
                break;
            case u'\b':
                *cursor++ = 'b';
                break;
            case u'\f':
                *cursor++ = 'f';
                break;
            case u'\n':
                *cursor++ = 'n';
                break;
            case u'\r':
                *cursor++ = 'r';
                break;
            case u'\t':
                *cursor++ = 't';
                break;
            default:
                *cursor++ = 'u';
                *cursor++ = '0';
                *cursor++ = '0';
                *cursor++ = hexDigit(c >> 4, 'a');
                *cursor++ = hexDigit(c & 0xf, 'a');
            }
        } else if (c < 0x800) {
            *cursor++ = char(0xc0 | (c >> 6));
            *cursor++ = char(0x80 | (c & 0x3f));
        } else if (!QChar::isSurrogate(c)) {
            *cursor++ = char(0xe0 | (c >> 12));
            *cursor++ = char(0x80 | ((c >> 6) & 0x3f));
            *cursor++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && it != end && QChar::isLowSurrogate(*it)) {
            const char32_t code = QChar::surrogateToUcs4(c, *it++);
            *cursor++ = char(0xf0 | (code >> 18));
            *cursor++ = char(0x80 | ((code >> 12) & 0x3f));
            *cursor++ = char(0x80 | ((code >> 6) & 0x3f));
            *cursor++ = char(0x80 | (code & 0x3f));
        } else {
            *cursor++ = '\\';
            *cursor++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *cursor++ = hexDigit((c >> shift) & 0xf, 'a');
        }
    }
    *cursor++ = '"';
    out.truncate(cursor - out.constData());
}

void appendOptionalText(QByteArray &out, const char *member, const std::optional<QString> &text)
{
    if (!text)
        return;
    out += member;
    appendText(out, *text);
}

void appendUnit(QByteArray &out, const TranslationUnit &unit, qsizetype index)
{
    // The members in the order of the record coding's objects, which keep their keys sorted.
    // What the working file holds (the texts) and what no one reads again (the unit's own id and
    // the source language, which is the file's) are left out.
    out += "{\"attemptCount\":";
    out += QByteArray::number(unit.attemptCount);
    appendOptionalText(out, ",\"backTranslation\":", unit.backTranslation);
    appendOptionalText(out, ",\"feedback\":", unit.feedback);
    out += ",\"fileId\":";
    appendText(out, unit.fileId);
    if (unit.lastAttemptAt) {
        // Rare, and the number's exact text is the JSON writer's: it writes it.
        const JSONCoding::CodingPath path =
            JSONCoding::appended(JSONCoding::appendedIndex({}, index), u"lastAttemptAt"_s);
        out += ",\"lastAttemptAt\":";
        out += JSONCoding::serialize(JSONCoding::encodeValue(*unit.lastAttemptAt, path));
    }
    appendOptionalText(out, ",\"lastError\":", unit.lastError);
    appendOptionalText(out, ",\"reasoning\":", unit.reasoning);
    if (unit.score) {
        out += ",\"score\":";
        out += QByteArray::number(*unit.score);
    }
    out += ",\"state\":";
    appendText(out, rawValue(unit.state));
    appendOptionalText(out, ",\"structureIssues\":", unit.structureIssues);
    out += ",\"targetLanguage\":";
    appendText(out, Constants::rawValue(unit.targetLanguage));
    appendOptionalText(out, ",\"unitId\":", unit.unitId);
    out += ",\"unitIndex\":";
    out += QByteArray::number(unit.unitIndex);
    out += ",\"xliffFileIndex\":";
    out += QByteArray::number(unit.xliffFileIndex);
    out += '}';
}

enum class Member {
    attemptCount,
    backTranslation,
    feedback,
    fileId,
    id,
    lastAttemptAt,
    lastError,
    reasoning,
    score,
    sourceLanguage,
    sourceText,
    state,
    structureIssues,
    targetLanguage,
    targetText,
    unitId,
    unitIndex,
    xliffFileIndex
};

constexpr std::pair<const char *, Member> kMembers[]{
    {"attemptCount", Member::attemptCount},
    {"backTranslation", Member::backTranslation},
    {"feedback", Member::feedback},
    {"fileId", Member::fileId},
    {"id", Member::id},
    {"lastAttemptAt", Member::lastAttemptAt},
    {"lastError", Member::lastError},
    {"reasoning", Member::reasoning},
    {"score", Member::score},
    {"sourceLanguage", Member::sourceLanguage},
    {"sourceText", Member::sourceText},
    {"state", Member::state},
    {"structureIssues", Member::structureIssues},
    {"targetLanguage", Member::targetLanguage},
    {"targetText", Member::targetText},
    {"unitId", Member::unitId},
    {"unitIndex", Member::unitIndex},
    {"xliffFileIndex", Member::xliffFileIndex},
};

constexpr unsigned bit(Member member)
{
    return 1u << unsigned(member);
}

// What every unit has. A file of an earlier build also has each unit's id, source language and
// texts, which are read too.
constexpr unsigned kRequired = bit(Member::attemptCount) | bit(Member::fileId) | bit(Member::state) |
                               bit(Member::targetLanguage) | bit(Member::unitIndex) |
                               bit(Member::xliffFileIndex);

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit; -1 for any other character.
int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A value that mostly repeats from unit to unit (a language, a state), converted again only when
// its text changes.
template <typename T> struct Repeated
{
    QByteArray text;
    T value{};
};

// Reads the text `write` gives. Every departure from it (white space, another member order
// included) reads as "not this form", never as a fault: the general reader then reads the text,
// so what is read here is always what that reader would read.
class UnitsReader
{
public:
    UnitsReader(FileAccess::Reader &file, qsizetype chunkBytes)
        : m_file(&file)
        , m_chunkBytes(chunkBytes)
        , m_at(m_buffer.constData())
        , m_end(m_at)
    {}
    // Reads the bytes of one record line, held whole.
    explicit UnitsReader(QByteArrayView bytes)
        : m_buffer(bytes.toByteArray())
        , m_at(m_buffer.constData())
        , m_end(m_at + m_buffer.size())
        , m_atEnd(true)
    {}

    std::optional<TranslationUnit> unitAlone()
    {
        // Units start as copies of one: a new unit would draw a random id each.
        static const TranslationUnit blank;
        TranslationUnit record = blank;
        if (!unit(record) || more())
            return std::nullopt;
        return record;
    }

    std::optional<QList<TranslationUnit>> units(std::optional<quint64> *generation)
    {
        QList<TranslationUnit> units;
        // No unit is written in fewer bytes, so the list never grows by copying; room it does not
        // use is never touched.
        units.reserve(m_file->size() / 100);
        // Units start as copies of one: a new unit would draw a random id each.
        const TranslationUnit blank;
        if (!more())
            return std::nullopt;
        std::optional<quint64> named;
        if (*m_at == '{' && !(named = generationLine()))
            return std::nullopt;
        if (generation)
            *generation = named;
        if (!more() || !take('[') || !more())
            return std::nullopt;
        if (!take(']')) {
            do {
                units.append(blank);
                if (!unitAcrossPieces(units.last()))
                    return std::nullopt;
            } while (more() && take(','));
            if (!take(']'))
                return std::nullopt;
        }
        if (more())
            return std::nullopt;
        return units;
    }

private:
    // The generation the first line names, which is then passed.
    std::optional<quint64> generationLine()
    {
        constexpr qsizetype longest = 64;
        const auto lineEnd = [this] {
            return static_cast<const char *>(std::memchr(m_at, '\n', size_t(m_end - m_at)));
        };
        while (!lineEnd() && !m_atEnd && m_end - m_at < longest)
            readPiece();
        const char *end = lineEnd();
        if (!end)
            return std::nullopt;
        const std::optional<quint64> generation = generationIn(QByteArrayView(m_at, end - m_at));
        m_at = end + 1;
        return generation;
    }

    // A unit the end of the piece read cut off is read again with the next piece. One that fails
    // before that end is not in this form; then the rest of the file is not read.
    bool unitAcrossPieces(TranslationUnit &into)
    {
        const TranslationUnit blank = into;
        while (true) {
            const qsizetype start = m_at - m_buffer.constData();
            if (unit(into))
                return true;
            if (m_atEnd || m_at != m_end)
                return false;
            into = blank;
            m_at = m_buffer.constData() + start;
            readPiece();
        }
    }

    // True when a byte is there to read, reading the next piece when needed.
    bool more()
    {
        while (m_at == m_end && !m_atEnd)
            readPiece();
        return m_at != m_end;
    }

    // Keeps what is not read yet and adds the next piece: at least as much as is kept, so that a
    // unit longer than a piece is read again only a few times.
    void readPiece()
    {
        const qsizetype kept = m_end - m_at;
        m_buffer.remove(0, m_at - m_buffer.constData());
        const qsizetype piece = std::max(m_chunkBytes, kept);
        m_buffer.resize(kept + piece);
        const qint64 got = m_file ? m_file->read(m_buffer.data() + kept, piece) : 0;
        m_atEnd = got == 0;
        m_buffer.truncate(kept + got);
        m_at = m_buffer.constData();
        m_end = m_at + m_buffer.size();
    }

    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool unit(TranslationUnit &unit)
    {
        if (!take('{'))
            return false;
        unsigned seen = 0;
        do {
            const std::optional<Member> member = key();
            if (!member || (seen & bit(*member)))
                return false;
            seen |= bit(*member);
            if (!value(unit, *member))
                return false;
        } while (take(','));
        return take('}') && (seen & kRequired) == kRequired;
    }

    std::optional<Member> key()
    {
        QByteArrayView name;
        if (!plainText(name) || !take(':'))
            return std::nullopt;
        for (const auto &[text, member] : kMembers) {
            if (name == QByteArrayView(text))
                return member;
        }
        return std::nullopt;
    }

    bool value(TranslationUnit &unit, Member member)
    {
        switch (member) {
        case Member::attemptCount:
            return integer(unit.attemptCount);
        case Member::backTranslation:
            return text(unit.backTranslation.emplace());
        case Member::feedback:
            return text(unit.feedback.emplace());
        case Member::fileId:
            if (!text(unit.fileId))
                return false;
            // The units of a file share one string.
            if (unit.fileId == m_fileId)
                unit.fileId = m_fileId;
            else
                m_fileId = unit.fileId;
            return true;
        case Member::id:
            return id(unit.id);
        case Member::lastAttemptAt:
            return date(unit.lastAttemptAt);
        case Member::lastError:
            return text(unit.lastError.emplace());
        case Member::reasoning:
            return text(unit.reasoning.emplace());
        case Member::score:
            return integer(unit.score.emplace());
        case Member::sourceLanguage:
            return repeated(m_sourceLanguage, unit.sourceLanguage, language);
        case Member::sourceText:
            return text(unit.sourceText);
        case Member::state:
            return repeated(m_state, unit.state, [](QByteArrayView text) {
                return unitTranslationStateFromRawValue(QString::fromUtf8(text));
            });
        case Member::structureIssues:
            return text(unit.structureIssues.emplace());
        case Member::targetLanguage:
            return repeated(m_targetLanguage, unit.targetLanguage, language);
        case Member::targetText:
            return text(unit.targetText.emplace());
        case Member::unitId:
            return text(unit.unitId.emplace());
        case Member::unitIndex:
            return integer(unit.unitIndex);
        case Member::xliffFileIndex:
            return integer(unit.xliffFileIndex);
        }
        return false;
    }

    static std::optional<Constants::Language> language(QByteArrayView text)
    {
        return Constants::languageFromRawValue(QString::fromUtf8(text));
    }

    // A text without escapes, as its UTF-8 bytes.
    bool plainText(QByteArrayView &bytes)
    {
        if (!take('"'))
            return false;
        const char *start = m_at;
        bool ascii = true;
        while (m_at != m_end && *m_at != '"') {
            const auto c = uchar(*m_at++);
            if (c < 0x20 || c == '\\')
                return false;
            ascii = ascii && c < 0x80;
        }
        bytes = QByteArrayView(start, m_at - start);
        return take('"') && (ascii || bytes.isValidUtf8());
    }

    bool text(QString &into)
    {
        const char *start = m_at;
        QByteArrayView bytes;
        if (plainText(bytes)) {
            into = QString::fromUtf8(bytes);
            return true;
        }
        // With escapes: the UTF-8 runs between them are converted, the escapes added one by one.
        m_at = start;
        if (!take('"'))
            return false;
        into.clear();
        while (true) {
            const char *run = m_at;
            bool ascii = true;
            while (m_at != m_end && *m_at != '"' && *m_at != '\\') {
                const auto c = uchar(*m_at++);
                if (c < 0x20)
                    return false;
                ascii = ascii && c < 0x80;
            }
            const QByteArrayView runBytes(run, m_at - run);
            if (!ascii && !runBytes.isValidUtf8())
                return false;
            into += QString::fromUtf8(runBytes);
            if (take('"'))
                return true;
            if (!take('\\') || m_at == m_end)
                return false;
            const char escape = *m_at++;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                into += QLatin1Char(escape);
                break;
            case 'b':
                into += u'\b';
                break;
            case 'f':
                into += u'\f';
                break;
            case 'n':
                into += u'\n';
                break;
            case 'r':
                into += u'\r';
                break;
            case 't':
                into += u'\t';
                break;
            case 'u': {
                char16_t code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = m_at == m_end ? -1 : hexValue(*m_at++);
                    if (digit < 0)
                        return false;
                    code = char16_t(code << 4 | digit);
                }
                // A surrogate stays as it is, paired with the next escape or not.
                into += QChar(code);
                break;
            }
            default:
                return false;
            }
        }
    }

    // A number in JSON's grammar, as its text; `integral` when it has no fraction and no exponent.
    std::optional<QByteArrayView> number(bool &integral)
    {
        const char *start = m_at;
        take('-');
        const char *first = m_at;
        if (!digits() || (*first == '0' && m_at - first > 1))
            return std::nullopt;
        integral = true;
        if (take('.')) {
            integral = false;
            if (!digits())
                return std::nullopt;
        }
        if (take('e') || take('E')) {
            integral = false;
            if (!take('+'))
                take('-');
            if (!digits())
                return std::nullopt;
        }
        return QByteArrayView(start, m_at - start);
    }

    bool digits()
    {
        const char *first = m_at;
        while (m_at != m_end && isDigit(*m_at))
            ++m_at;
        return m_at != first;
    }

    // Integers are written without fraction or exponent and fit in 64 bits.
    bool integer(qint64 &into)
    {
        bool integral = false;
        const std::optional<QByteArrayView> text = number(integral);
        bool ok = false;
        if (text && integral)
            into = text->toLongLong(&ok);
        return ok;
    }

    // A date's number is converted as the general reader converts it.
    bool date(std::optional<QDateTime> &into)
    {
        bool integral = false;
        const std::optional<QByteArrayView> text = number(integral);
        bool ok = false;
        const double seconds = text ? text->toDouble(&ok) : 0.0;
        if (!ok)
            return false;
        try {
            into = JSONCoding::decodeValue<QDateTime>(QJsonValue(seconds));
        } catch (const LirnError &) {
            return false;
        }
        return true;
    }

    // The record coding's form of an id: hexadecimal digits in groups of 8-4-4-4-12.
    bool id(QUuid &into)
    {
        QByteArrayView text;
        if (!plainText(text) || text.size() != 36)
            return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            if (hyphen ? text[i] != '-' : hexValue(text[i]) < 0)
                return false;
        }
        into = QUuid::fromString(QLatin1StringView(text));
        return true;
    }

    template <typename T, typename Convert> bool repeated(Repeated<T> &last, T &into, Convert convert)
    {
        QByteArrayView text;
        if (!plainText(text))
            return false;
        if (last.text.isNull() || text != last.text) {
            const std::optional<T> value = convert(text);
            if (!value)
                return false;
            last = {text.toByteArray(), *value};
        }
        into = last.value;
        return true;
    }

    FileAccess::Reader *m_file{nullptr};
    qsizetype m_chunkBytes{0};
    QByteArray m_buffer;
    const char *m_at;
    const char *m_end;
    bool m_atEnd{false};
    QString m_fileId;
    Repeated<Constants::Language> m_sourceLanguage;
    Repeated<Constants::Language> m_targetLanguage;
    Repeated<UnitTranslationState> m_state;
};

} // namespace

QByteArray generationLine(quint64 generation)
{
    return "{\"generation\":" + QByteArray::number(generation) + "}\n";
}

std::optional<quint64> generationIn(QByteArrayView line)
{
    constexpr QByteArrayView start = "{\"generation\":";
    if (!line.startsWith(start) || !line.endsWith('}'))
        return std::nullopt;
    const QByteArrayView digits = line.sliced(start.size()).chopped(1);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    bool ok = false;
    const quint64 generation = digits.toULongLong(&ok);
    return ok ? std::optional(generation) : std::nullopt;
}

void appendRecord(QByteArray &out, const TranslationUnit &unit)
{
    appendUnit(out, unit, 0);
}

quint64 signature(const TranslationUnit &unit)
{
    thread_local QByteArray record;
    record.truncate(0);
    appendUnit(record, unit, 0);
    return quint64(qHashBits(record.constData(), size_t(record.size()), 0x5e55));
}

std::optional<TranslationUnit> readRecord(QByteArrayView record)
{
    return UnitsReader(record).unitAlone();
}

void write(const QList<TranslationUnit> &units, QIODevice &device, const std::function<bool()> &stop,
           std::optional<quint64> generation)
{
    constexpr qsizetype pieceBytes = qsizetype(1) << 20;
    QByteArray piece;
    piece.reserve(2 * pieceBytes);
    if (generation)
        piece += generationLine(*generation);
    piece += '[';
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (i > 0)
            piece += ',';
        appendUnit(piece, units.at(i), i);
        if (piece.size() >= pieceBytes) {
            if (stop && stop())
                throw WriteStopped();
            device.write(piece.constData(), piece.size());
            piece.truncate(0);
        }
    }
    piece += ']';
    device.write(piece.constData(), piece.size());
}

std::optional<QList<TranslationUnit>> read(FileAccess::Reader &file, qsizetype chunkBytes,
                                           std::optional<quint64> *generation)
{
    return UnitsReader(file, chunkBytes).units(generation);
}

} // namespace SessionUnitsFile
