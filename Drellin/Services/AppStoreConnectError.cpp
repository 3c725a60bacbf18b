/*
 * Builds the errors of the store's operations: each factory picks a case, and the private
 * constructor derives the user's text from it once and passes it to the base class. Two factories
 * read an answer's body. One serves failed statuses and looks for the store's error document
 * first, then for markup or other JSON, and last for plain text it can quote. The other serves
 * success statuses whose body could not be read, and tells a web page from other content.
 */
#include "Drellin/Services/AppStoreConnectError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString messageFor(AppStoreConnectError::Case kind, qint64 statusCode, const QString &summary)
{
    using Case = AppStoreConnectError::Case;
    // Only apiError uses the status code and the summary. There is no default branch, so a
    // compiler that warns about unhandled enumerators points here when a case is added; the empty
    // return below serves only values outside the enumeration.
    switch (kind) {
    case Case::apiError:
        return u"API error ("_s + QString::number(statusCode) + u"): "_s + summary;
    case Case::notConfigured:
        return QStringLiteral("App Store Connect is not configured. Add your credentials in Settings.");
    case Case::invalidPrivateKey:
        return QStringLiteral("Invalid private key. Please re-import your .p8 file.");
    case Case::noVersionFound:
        return QStringLiteral(
            "No editable App Store version found. Create a new version in App Store Connect first.");
    case Case::invalidResponse:
        return QStringLiteral("Unexpected response from App Store Connect.");
    case Case::noAnswer:
        return QStringLiteral("App Store Connect did not answer in time.");
    case Case::writeNotAnswered:
        return QStringLiteral(
            "App Store Connect did not answer in time: whether it took the texts is not known.");
    case Case::webPage:
        return QStringLiteral("App Store Connect answered with a web page instead of data; is the network "
                              "asking you to sign in?");
    case Case::answeredWithoutData:
        return QStringLiteral("App Store Connect answered without the data Lirn Translate expected.");
    case Case::writeAnsweredWithoutData:
        return QStringLiteral("App Store Connect answered without the data Lirn Translate expected: whether "
                              "it took the texts is not known.");
    }
    return {};
}

// Counts user-perceived characters, so a cut never splits a letter and its accents.
QList<qsizetype> graphemeBoundaries(const QString &text)
{
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Each entry is the end of one character, so the list's size is the number of characters. The
    // letter e, a combining accent and the letter a give the entries 2 and 3: two characters in
    // three code units. Empty text gives an empty list.
    for (qsizetype position = finder.toNextBoundary(); position != -1; position = finder.toNextBoundary())
        boundaries.append(position);
    return boundaries;
}

// Counted in the characters of graphemeBoundaries, not in code units.
constexpr qsizetype summaryLimit = 120;

// A page of markup comes from something in front of the store (a proxy, a gateway, a network's
// sign-in page), never from the store itself.
bool isMarkup(const QByteArray &data)
{
    // Only the first byte after leading white space is looked at, so HTML and XML both count.
    return data.trimmed().startsWith('<');
}

// The words of the statuses a store, or a proxy in front of it, answers with.
struct StatusWords
{
    qint64 statusCode;
    const char16_t *words;
};
constexpr StatusWords knownStatuses[] = {
    {400, u"Bad Request"},       {401, u"Unauthorized"},
    {403, u"Forbidden"},         {404, u"Not Found"},
    {408, u"Request Timeout"},   {409, u"Conflict"},
    {413, u"Payload Too Large"}, {422, u"Unprocessable Entity"},
    {429, u"Too Many Requests"}, {500, u"Internal Server Error"},
    {502, u"Bad Gateway"},       {503, u"Service Unavailable"},
    {504, u"Gateway Timeout"},
};

QString statusWords(qint64 statusCode)
{
    for (const StatusWords &known : knownStatuses) {
        if (known.statusCode == statusCode)
            return QString::fromUtf16(known.words);
    }
    // Reached by statuses missing from the table. The higher bound has to be tested first, as
    // those statuses pass the lower test too: 507 gives "Server Error", 418 "Request Refused" and
    // 302 "Unexpected Answer".
    if (statusCode >= 500)
        return QStringLiteral("Server Error");
    if (statusCode >= 400)
        return QStringLiteral("Request Refused");
    return QStringLiteral("Unexpected Answer");
}

} // namespace

// The base class is initialised before the members, so messageFor reads the summary before it is
// moved into m_summary. The case's number becomes the error code, so inserting a case in the
// middle of the enumeration changes the codes of those after it.
AppStoreConnectError::AppStoreConnectError(Case kind, qint64 statusCode, QString summary,
                                           std::optional<QString> detail)
    : LirnError(QStringLiteral("AppStoreConnectError"), static_cast<int>(kind),
                messageFor(kind, statusCode, summary))
    , m_case(kind)
    , m_statusCode(statusCode)
    , m_summary(std::move(summary))
    , m_detail(std::move(detail))
{}

AppStoreConnectError AppStoreConnectError::apiError(qint64 statusCode, const QString &summary,
                                                    const std::optional<QString> &detail)
{
    return {Case::apiError, statusCode, summary, detail};
}

AppStoreConnectError AppStoreConnectError::notConfigured()
{
    return {Case::notConfigured, 0, {}, std::nullopt};
}

AppStoreConnectError AppStoreConnectError::invalidPrivateKey()
{
    return {Case::invalidPrivateKey, 0, {}, std::nullopt};
}

AppStoreConnectError AppStoreConnectError::noVersionFound()
{
    return {Case::noVersionFound, 0, {}, std::nullopt};
}

AppStoreConnectError AppStoreConnectError::invalidResponse()
{
    return {Case::invalidResponse, 0, {}, std::nullopt};
}

AppStoreConnectError AppStoreConnectError::noAnswer()
{
    return {Case::noAnswer, 0, {}, std::nullopt};
}

AppStoreConnectError AppStoreConnectError::writeNotAnswered()
{
    return {Case::writeNotAnswered, 0, {}, std::nullopt};
}

AppStoreConnectError AppStoreConnectError::webPage()
{
    return {Case::webPage, 0, {}, std::nullopt};
}

AppStoreConnectError AppStoreConnectError::answeredWithoutData(bool write)
{
    return {write ? Case::writeAnsweredWithoutData : Case::answeredWithoutData, 0, {}, std::nullopt};
}

AppStoreConnectError AppStoreConnectError::fromUnreadableAnswer(const QByteArray &data, bool write)
{
    // Markup is tested first, so a write answered with a web page is a webPage error, for which
    // isWriteNotKnown is false.
    return isMarkup(data) ? webPage() : answeredWithoutData(write);
}

AppStoreConnectError AppStoreConnectError::fromAPIResponse(qint64 statusCode, const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString bodyText = decoder(data);
    // One invalid sequence discards the whole text, so replacement characters are never shown to
    // the user.
    if (decoder.hasError())
        bodyText = QStringLiteral("Unknown error");

    const QJsonDocument document = QJsonDocument::fromJson(data);
    // A missing "errors" member, or one that is no array, turns into an empty array here.
    const QJsonArray errors =
        document.isObject() ? document.object().value(u"errors").toArray() : QJsonArray{};
    const bool allObjects =
        std::all_of(errors.begin(), errors.end(), [](const QJsonValue &v) { return v.isObject(); });
    // The emptiness test is needed beside allObjects, because all_of is true for an empty array
    // and first() needs an element.
    if (!errors.isEmpty() && allObjects) {
        const QJsonObject first = errors.first().toObject();
        const QString title = first.value(u"title").isString() ? first.value(u"title").toString()
                                                               : QStringLiteral("Request failed");
        const QJsonValue detail = first.value(u"detail");
        const QJsonValue code = first.value(u"code");
        // Only the first error makes the summary; the others stay readable in the body passed as
        // detail. Code "X", title "Conflict" and detail "Locale exists" give "[X] Conflict —
        // Locale exists", while a detail equal to the title is not repeated.
        QString summary = title;
        if (detail.isString() && !detail.toString().isEmpty() && detail.toString() != title)
            summary += u" \u2014 "_s + detail.toString();
        if (code.isString() && !code.toString().isEmpty())
            summary = u"["_s + code.toString() + u"] "_s + summary;
        return apiError(statusCode, summary, bodyText);
    }

    // Markup, or JSON that is no error document, comes from something in front of the store (a
    // proxy, a gateway): nobody reads it as a message, so the status is said in words, as it is
    // when nothing came with it.
    if (!document.isNull() || isMarkup(data) || bodyText.trimmed().isEmpty())
        return apiError(statusCode, statusWords(statusCode), std::nullopt);

    // What is left is text that is neither JSON nor markup, short enough to quote or cut.
    const QList<qsizetype> boundaries = graphemeBoundaries(bodyText);
    if (boundaries.size() <= summaryLimit)
        return apiError(statusCode, bodyText, std::nullopt);
    // The entry at index 119 is the end of the 120th character, so a text of 121 characters shows
    // 120 and three dots, and the full text goes along as detail. A text that fits has no detail,
    // which would only repeat it.
    return apiError(statusCode, bodyText.left(boundaries.at(summaryLimit - 1)) + u"..."_s, bodyText);
}
