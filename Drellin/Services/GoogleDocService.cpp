/*
 * Talks to the Google Docs API through the OAuth service: it fetches a document's JSON, creates a
 * document, and appends translated text read from XLIFF files. An upload first fetches the
 * document to find where its body ends, then sends one batch update per language that has text,
 * each started from the reply to the one before. The position and the remaining languages live in
 * one shared upload state that the callbacks pass along. A failed request ends the chain through
 * the completion, and what earlier requests appended stays in the document.
 */
#include "Drellin/Services/GoogleDocService.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/OAuthService.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The index just before the end of the document's body: where appended text goes.
std::optional<qint64> insertionIndex(const QByteArray &reply)
{
    // Text that is not JSON gives a null document, whose lookups yield an empty array instead of
    // failing, so one check below covers a bad reply and a missing body alike.
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    const QJsonArray content = document.object().value(u"body").toObject().value(u"content").toArray();
    if (!document.isObject() || content.isEmpty() || !content.last().isObject())
        return std::nullopt;
    const QJsonValue endIndex = content.last().toObject().value(u"endIndex");
    // toInteger() answers 0 for a number with a fraction, so 12.5 is compared with 0 and refused,
    // while 42 passes and gives 41. The last position belongs to the body's closing newline, which
    // text cannot be inserted behind.
    if (!endIndex.isDouble() || endIndex.toDouble() != double(endIndex.toInteger()))
        return std::nullopt;
    return endIndex.toInteger() - 1;
}

QJsonObject insertText(qint64 index, const QString &text)
{
    return {
        {u"insertText"_s, QJsonObject{{u"location"_s, QJsonObject{{u"index"_s, index}}}, {u"text"_s, text}}}};
}

// The range is half open: `end` is the index just after the last unit styled. The `fields` mask
// limits the update to the named style, so the paragraph's other properties are not reset.
QJsonObject normalTextStyle(qint64 start, qint64 end)
{
    return {{u"updateParagraphStyle"_s,
             QJsonObject{{u"range"_s, QJsonObject{{u"startIndex"_s, start}, {u"endIndex"_s, end}}},
                         {u"paragraphStyle"_s, QJsonObject{{u"namedStyleType"_s, u"NORMAL_TEXT"_s}}},
                         {u"fields"_s, u"namedStyleType"_s}}}};
}

// Every non-blank target of the language's working files, each followed by an empty line.
QString languageText(const QList<FilePtr> &files, Constants::Language language)
{
    QString text;
    for (const FilePtr &file : files) {
        // A file with no working file for this language adds nothing and does not stop the others.
        const auto path = file->xliffPaths().constFind(language);
        if (path == file->xliffPaths().constEnd())
            continue;
        // Declared outside the try block so that the parsed document outlives it, while errors
        // from both reading and parsing are caught inside.
        std::optional<XLIFFDocument> document;
        try {
            document.emplace(FileAccess::readAll(path->toLocalFile()));
        } catch (const LirnError &error) {
            QTextStream(stdout) << "Error loading XLIFF from " << path->toString() << ": "
                                << error.description() << Qt::endl;
            // An unreadable file costs only its own text: the upload goes on with the remaining
            // files.
            continue;
        }
        for (const XLIFFFile &xliffFile : std::as_const(document->files)) {
            for (const XLIFFTranslationUnit &unit : xliffFile.body.translationUnits) {
                // Trimming serves only the test for blankness; the target is appended with its own
                // spaces. Targets "Ja" and "Nein" give "Ja\n\nNein\n\n".
                if (unit.target && !unit.target->trimmed().isEmpty())
                    text += *unit.target + u"\n\n"_s;
            }
        }
    }
    return text;
}

} // namespace

// The description is built from the case number alone, so invalidResponse reads "error 2."; the
// optional message is reachable only through message().
GoogleDocError::GoogleDocError(Case kind, std::optional<QString> message)
    : LirnError(u"Drellin.GoogleDocError"_s, int(kind),
                u"The operation couldn\u2019t be completed. (Drellin.GoogleDocError error "_s +
                    QString::number(int(kind)) + u".)"_s)
    , m_case(kind)
    , m_message(std::move(message))
{}

GoogleDocService &GoogleDocService::shared()
{
    static GoogleDocService instance;
    return instance;
}

// The environment is read once, when shared() first builds the instance; a later change of address
// has to go through setAPIBaseURL().
GoogleDocService::GoogleDocService()
    : m_oauthService(OAuthService::shared())
    , m_apiBaseURL(qEnvironmentVariable("LIRN_GOOGLE_DOCS_BASE_URL", u"https://docs.googleapis.com"_s))
{}

QString GoogleDocService::webLink(const QString &documentId)
{
    return u"https://docs.google.com/document/d/"_s +
           QString::fromLatin1(QUrl::toPercentEncoding(documentId)) + u"/edit"_s;
}

std::optional<QUrl> GoogleDocService::apiURL(const QString &path) const
{
    const QUrl url(m_apiBaseURL + path, QUrl::StrictMode);
    // A base without a scheme still parses as a valid relative URL, "localhost/v1/documents" for
    // example, so validity alone is not enough.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// The suffix is joined on after the encoding, which would turn the colon of ":batchUpdate" into
// "%3A".
std::optional<QUrl> GoogleDocService::documentURL(const QString &documentId, const QString &suffix) const
{
    // The id is percent-encoded, so an id from outside cannot point the request elsewhere.
    return apiURL(u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(documentId)) + suffix);
}

void GoogleDocService::fetchDocument(const QString &fileID, Completion<QByteArray> completion)
{
    const std::optional<QUrl> url = documentURL(fileID);
    if (!url) {
        completeLater(std::move(completion),
                      AsyncResult<QByteArray>::failure(GoogleDocError(GoogleDocError::Case::invalidURL)));
        return;
    }
    m_oauthService.performAuthenticatedRequest(
        *url, [completion = std::move(completion)](AsyncResult<HttpResponse> result) {
            completion(result.isSuccess() ? AsyncResult<QByteArray>::success(result.value().body)
                                          : AsyncResult<QByteArray>::failure(result.sharedError()));
        });
}

void GoogleDocService::createDocument(const QString &title, Completion<QString> completion)
{
    const std::optional<QUrl> url = apiURL(u"/v1/documents"_s);
    if (!url) {
        completeLater(std::move(completion),
                      AsyncResult<QString>::failure(GoogleDocError(GoogleDocError::Case::invalidURL)));
        return;
    }
    const QByteArray body = QJsonDocument(QJsonObject{{u"title"_s, title}}).toJson(QJsonDocument::Compact);
    m_oauthService.performAuthenticatedRequest(
        *url, "POST", body, u"application/json"_s,
        [completion = std::move(completion)](AsyncResult<HttpResponse> result) {
            if (!result.isSuccess()) {
                completion(AsyncResult<QString>::failure(result.sharedError()));
                return;
            }
            const QJsonDocument reply = QJsonDocument::fromJson(result.value().body);
            const QJsonValue documentId = reply.object().value(u"documentId");
            // Success needs all three: status 200, a JSON object and a string id. Anything else is
            // reported as an invalid response, so the caller never gets an empty id in place of a
            // missing one.
            if (result.value().statusCode != 200 || !reply.isObject() || !documentId.isString()) {
                completion(
                    AsyncResult<QString>::failure(GoogleDocError(GoogleDocError::Case::invalidResponse)));
                return;
            }
            completion(AsyncResult<QString>::success(documentId.toString()));
        });
}

namespace {

// One upload: the languages still to append and where the next text goes.
struct Upload
{
    QString documentId;
    QList<FilePtr> files;
    QList<Constants::Language> languages;
    // Position in `languages` of the one to take next; it moves on for languages without text too.
    qsizetype next{0};
    // Where the next insertion goes, in UTF-16 code units, which both the Docs API and
    // QString::size() count.
    qint64 index{0};
    QUrl batchUpdateURL;
    Completion<QString> completion;
};

// Sends at most one request per call and returns; the reply's callback calls it again. The shared
// pointer held by that callback keeps the upload alive between requests.
void appendNextLanguage(const std::shared_ptr<Upload> &upload, OAuthService &oauth)
{
    while (upload->next < upload->languages.size()) {
        // Has to be read before `next` is incremented below, or it would be false for the first
        // language as well.
        const bool lead = upload->next == 0;
        const QString text = languageText(upload->files, upload->languages.at(upload->next++));
        if (text.isEmpty())
            continue;
        QJsonArray requests;
        if (!lead) {
            requests.append(insertText(upload->index, u"\n\n"_s));
            upload->index += 2;
        }
        // The requests of a batch apply in order, so each index counts what the earlier ones
        // inserted. From index 11, the separator moves the start to 13, and a text of 5 units ends
        // at 18; styling comes last because its range must exist by then.
        const qint64 end = upload->index + text.size();
        requests.append(insertText(upload->index, text));
        requests.append(normalTextStyle(upload->index, end));
        const QByteArray body =
            QJsonDocument(QJsonObject{{u"requests"_s, requests}}).toJson(QJsonDocument::Compact);
        oauth.performAuthenticatedRequest(
            upload->batchUpdateURL, "POST", body, u"application/json"_s,
            [upload, end, &oauth](AsyncResult<HttpResponse> result) {
                if (!result.isSuccess()) {
                    upload->completion(AsyncResult<QString>::failure(result.sharedError()));
                    return;
                }
                // A reply that carries no document body gives no index, and the end computed
                // before sending is used instead.
                upload->index = insertionIndex(result.value().body).value_or(end);
                appendNextLanguage(upload, oauth);
            });
        return;
    }
    // Reached once no language is left, also when none of them had text: the link is then handed
    // back without any update sent.
    upload->completion(AsyncResult<QString>::success(GoogleDocService::webLink(upload->documentId)));
}

} // namespace

void GoogleDocService::uploadTranslatedContent(const QString &documentId, const QList<FilePtr> &files,
                                               const QSet<Constants::Language> &targetLanguages,
                                               Completion<QString> completion)
{
    const std::optional<QUrl> documentAddress = documentURL(documentId);
    const std::optional<QUrl> batchUpdateAddress = documentURL(documentId, u":batchUpdate"_s);
    if (!documentAddress || !batchUpdateAddress) {
        completeLater(std::move(completion),
                      AsyncResult<QString>::failure(GoogleDocError(GoogleDocError::Case::invalidURL)));
        return;
    }
    auto upload = std::make_shared<Upload>();
    upload->documentId = documentId;
    upload->files = files;
    // A QSet has no dependable order, so the languages are sorted by code to give the same
    // sequence in every upload.
    upload->languages = QList<Constants::Language>(targetLanguages.cbegin(), targetLanguages.cend());
    std::sort(upload->languages.begin(), upload->languages.end(),
              [](Constants::Language a, Constants::Language b) {
                  return Constants::rawValue(a) < Constants::rawValue(b);
              });
    upload->batchUpdateURL = *batchUpdateAddress;
    upload->completion = std::move(completion);

    // A local reference lets the callbacks capture the OAuth service itself rather than `this`.
    OAuthService &oauth = m_oauthService;
    oauth.performAuthenticatedRequest(*documentAddress, [upload, &oauth](AsyncResult<HttpResponse> result) {
        if (!result.isSuccess()) {
            upload->completion(AsyncResult<QString>::failure(result.sharedError()));
            return;
        }
        // Here a missing index is an error, since nothing has been computed yet to fall back on.
        // An endIndex of 2 makes the first text go in at 1.
        const std::optional<qint64> index = insertionIndex(result.value().body);
        if (!index) {
            upload->completion(
                AsyncResult<QString>::failure(GoogleDocError(GoogleDocError::Case::invalidResponse)));
            return;
        }
        upload->index = *index;
        appendNextLanguage(upload, oauth);
    });
}
