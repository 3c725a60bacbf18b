/*
 * Talks to the App Store Connect API: it finds an app's editable version, lists its localizations
 * and writes texts to them. For a request the credentials are read, a new token is signed with the
 * private key, and the request goes out; the answer comes back through a completion callback.
 * Sending sorts answers into results and errors in a fixed order: transport failure, failed
 * status, then a body that is no JSON. Writes are told from reads all the way, because a write
 * without a usable answer may still have taken effect.
 */
#include "Drellin/Services/AppStoreConnectService.h"

#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Utilities/ConsoleOutput.h"
#include "Platform/Keychain.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Twenty minutes, counted from the moment of signing.
constexpr qint64 tokenLifetimeSeconds = 1200;
// The size of r and of s on the curve P-256, which makes a signature of 64 bytes.
constexpr int coordinateBytes = 32;
// An error page of a proxy can be large; its beginning says what went wrong.
constexpr qsizetype logBodyLimit = 4096;

// One deleter for the OpenSSL types used here; the pointer's type selects the matching free
// function, so early returns and exceptions release everything.
struct OpenSSLDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
    void operator()(ECDSA_SIG *signature) const { ECDSA_SIG_free(signature); }
};

template <typename T> using OpenSSLPointer = std::unique_ptr<T, OpenSSLDeleter>;

// Imports the text of a ".p8" file (PKCS #8 or SEC 1 PEM) as a private key on the curve P-256.
OpenSSLPointer<EVP_PKEY> importP256PrivateKey(const QString &pem)
{
    const QByteArray bytes = pem.toUtf8();
    // The BIO reads from bytes without copying them, so bytes has to outlive it; declared earlier,
    // it is destroyed later.
    OpenSSLPointer<BIO> bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
    if (!bio)
        return nullptr;
    // An empty passphrase makes an encrypted key fail instead of asking on the terminal.
    char emptyPassphrase[] = "";
    OpenSSLPointer<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, emptyPassphrase));
    // A failed read leaves entries in OpenSSL's error queue for this thread. Without clearing,
    // signingError could later report one of them, since it takes the oldest entry.
    ERR_clear_error();
    // Refuses a key of another kind, such as RSA, that is otherwise valid PEM.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC)
        return nullptr;
    // Another curve is also an EC key, but ES256 is defined for P-256 only, and larger coordinates
    // would not fit the 32 bytes signES256 writes for each.
    char group[64] = {};
    if (!EVP_PKEY_get_utf8_string_param(key.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group,
                                        nullptr) ||
        qstrcmp(group, SN_X9_62_prime256v1) != 0)
        return nullptr;
    return key;
}

LirnError signingError()
{
    const unsigned long code = ERR_get_error();
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    // The mask keeps the lower 31 bits, so the unsigned code fits an int without turning negative.
    return LirnError(u"CryptoKit.SigningError"_s, int(code & 0x7fffffff), QString::fromLatin1(text));
}

// ECDSA with SHA-256, as the raw 64 bytes r then s that the token format wants.
QByteArray signES256(EVP_PKEY *key, const QByteArray &message)
{
    OpenSSLPointer<EVP_MD_CTX> context(EVP_MD_CTX_new());
    size_t derLength = 0;
    // With no output buffer the call signs nothing and gives the greatest length the signature can
    // have.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &derLength,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size())) != 1)
        throw signingError();
    QByteArray der(qsizetype(derLength), Qt::Uninitialized);
    // Now derLength becomes the real length, often a byte or more below the bound, so the decoding
    // below has to use it and not der.size().
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(der.data()), &derLength,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size())) != 1)
        throw signingError();
    // The decoder moves the pointer it is given forward, so it gets a separate one.
    const unsigned char *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    OpenSSLPointer<ECDSA_SIG> signature(d2i_ECDSA_SIG(nullptr, &cursor, long(derLength)));
    if (!signature)
        throw signingError();
    QByteArray raw(2 * coordinateBytes, '\0');
    auto *out = reinterpret_cast<unsigned char *>(raw.data());
    // DER drops leading zero bytes, while the token needs fixed widths: an r of 31 bytes is
    // written as one zero byte and then its 31. The numbers still belong to the signature object
    // and are not freed here.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), out, coordinateBytes) != coordinateBytes ||
        BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), out + coordinateBytes, coordinateBytes) !=
            coordinateBytes)
        throw signingError();
    return raw;
}

// A JSON string literal, quotes included, with every character that needs it escaped.
QString jsonString(const QString &text)
{
    // Qt writes whole documents, so the text is wrapped in an array of one element and the
    // brackets are cut off: ab becomes ["ab"], six bytes, of which the middle four are kept.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString pathComponent(const QString &identifier)
{
    // Reserved characters are encoded as well, so a slash in an identifier becomes %2F and cannot
    // start another path segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(identifier));
}

const QString localizationType = u"appStoreVersionLocalizations"_s;

} // namespace

AppStoreConnectService &AppStoreConnectService::shared()
{
    // Made on first use and kept until the program ends; the initialisation of a local static runs
    // once even when several threads arrive together.
    static AppStoreConnectService instance;
    return instance;
}

// The variable is read once, at construction, so later changes have no effect. The paths appended
// to it start with a slash, so the base has none at its end. The default applies only when the
// variable is unset: one set to empty leaves an address without a scheme, which sendSigned
// refuses.
AppStoreConnectService::AppStoreConnectService()
    : m_baseURL(qEnvironmentVariable("LIRN_ASC_BASE_URL", u"https://api.appstoreconnect.apple.com/v1"_s))
{}

const QSet<QString> &AppStoreConnectService::editableStates()
{
    static const QSet<QString> states{u"PREPARE_FOR_SUBMISSION"_s, u"DEVELOPER_REJECTED"_s, u"REJECTED"_s,
                                      u"METADATA_REJECTED"_s,      u"WAITING_FOR_REVIEW"_s, u"IN_REVIEW"_s};
    return states;
}

QByteArray AppStoreConnectService::base64URLEncoded(const QByteArray &data)
{
    // The variant tokens use: "-" and "_" instead of "+" and "/", and no padding. The 64 bytes of
    // a signature become 86 characters rather than 88.
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool AppStoreConnectService::isSigningKey(const QString &pem)
{
    // Uses the same import as generateJWT, so a key accepted here is not refused there for its
    // format or curve.
    return importP256PrivateKey(pem) != nullptr;
}

QString AppStoreConnectService::generateJWT(const AppStoreConnectCredentials &credentials)
{
    // A key the keychain did not give is said as such: it may well be stored.
    if (credentials.privateKeyReadError)
        throw KeychainError(*credentials.privateKeyReadError);
    if (!credentials.isConfigured())
        throw AppStoreConnectError::notConfigured();
    const OpenSSLPointer<EVP_PKEY> key = importP256PrivateKey(credentials.privateKeyPEM);
    if (!key)
        throw AppStoreConnectError::invalidPrivateKey();

    const qint64 issuedAt = QDateTime::currentSecsSinceEpoch();
    // Both times are whole seconds since the epoch by this machine's clock: issued at 1000, the
    // token expires at 2200.
    const qint64 expiresAt = issuedAt + tokenLifetimeSeconds;
    // Header and payload are put together as text, so the identifiers have to pass through
    // jsonString; a quote in one would otherwise break the JSON.
    const QString header =
        u"{\"alg\":\"ES256\",\"kid\":"_s + jsonString(credentials.keyID) + u",\"typ\":\"JWT\"}"_s;
    const QString payload = u"{\"iss\":"_s + jsonString(credentials.issuerID) + u",\"iat\":"_s +
                            QString::number(issuedAt) + u",\"exp\":"_s + QString::number(expiresAt) +
                            u",\"aud\":\"appstoreconnect-v1\"}"_s;
    // The signature covers exactly these bytes, so the same array is signed and sent; encoding the
    // parts again with any difference would make the token invalid.
    const QByteArray signingInput =
        base64URLEncoded(header.toUtf8()) + '.' + base64URLEncoded(payload.toUtf8());
    return QString::fromLatin1(signingInput + '.' + base64URLEncoded(signES256(key.get(), signingInput)));
}

void AppStoreConnectService::sendRequest(const QByteArray &method, const QString &path,
                                         const std::optional<QByteArray> &body,
                                         Completion<Answer> completion) const
{
    // The credentials as they are now, with the key imported in this start, else asked of the
    // keyring off the window's thread: it may take as long as its user does to unlock it.
    AppStoreConnectCredentials::read(
        QCoreApplication::instance(),
        [this, method, path, body,
         completion = std::move(completion)](const AppStoreConnectCredentials &credentials) mutable {
            QString token;
            // generateJWT reports by throwing, while callers expect a failed result in their
            // completion, so the exception is converted here and nothing is sent. The completion
            // is moved only after this point, which keeps it usable in the handler.
            try {
                token = generateJWT(credentials);
            } catch (const LirnError &) {
                completion(AsyncResult<Answer>::failureFromCurrentException());
                return;
            }
            sendSigned(method, path, body, token, std::move(completion));
        });
}

void AppStoreConnectService::sendSigned(const QByteArray &method, const QString &path,
                                        const std::optional<QByteArray> &body, const QString &token,
                                        Completion<Answer> completion) const
{
    const QUrl url(m_baseURL + path);
    // An address without a scheme can still be a valid relative QUrl, so validity alone is not
    // enough.
    if (!url.isValid() || url.scheme().isEmpty()) {
        completeLater(std::move(completion),
                      AsyncResult<Answer>::failure(AppStoreConnectError::invalidResponse()));
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setRawHeader("Content-Type", "application/json");
    HttpTransport::send(
        request, method, body,
        [method, path, completion = std::move(completion)](AsyncResult<HttpResponse> result) {
            const auto logAnswer = [&method, &path](const HttpResponse &response) {
                AppStoreConnectService::logAnswer(method, path, response.statusCode, response.body);
            };
            if (!result.isSuccess()) {
                // Only a time-out is reworded. Other network errors, and errors of another type,
                // reach the caller unchanged.
                const auto *network = result.errorAs<NetworkError>();
                if (!network || !network->isTimeout())
                    completion(AsyncResult<Answer>::failure(result.sharedError()));
                // A write that was not answered may still have been taken.
                else if (method == "GET")
                    completion(AsyncResult<Answer>::failure(AppStoreConnectError::noAnswer()));
                else
                    completion(AsyncResult<Answer>::failure(AppStoreConnectError::writeNotAnswered()));
                return;
            }
            const HttpResponse &response = result.value();
            if (!response.isHTTP()) {
                completion(AsyncResult<Answer>::failure(AppStoreConnectError::invalidResponse()));
                return;
            }
            // The status is judged before the body is parsed, because fromAPIResponse copes with
            // bodies that are no JSON and would otherwise lose them to the check below.
            if (!response.isSuccess()) {
                logAnswer(response);
                completion(AsyncResult<Answer>::failure(
                    AppStoreConnectError::fromAPIResponse(response.statusCode, response.body)));
                return;
            }
            // An empty body parses to a null document too, so a success status without content
            // ends as a failure; a request sent this way has to be one that is answered with data.
            const QJsonDocument document = QJsonDocument::fromJson(response.body);
            if (document.isNull()) {
                logAnswer(response);
                completion(AsyncResult<Answer>::failure(
                    AppStoreConnectError::fromUnreadableAnswer(response.body, method != "GET")));
                return;
            }
            completion(AsyncResult<Answer>::success(
                {response.statusCode, response.body,
                 document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object())}));
        });
}

void AppStoreConnectService::logAnswer(const QByteArray &method, const QString &path, qint64 statusCode,
                                       const QByteArray &body)
{
    // The limit is in bytes, so the cut can fall inside a character, which then prints as a
    // replacement character. The authorization header is not printed.
    printLine(u"[AppStoreConnect] "_s + QString::fromLatin1(method) + u" "_s + path + u" answered "_s +
              QString::number(statusCode) + u": "_s + QString::fromUtf8(body.left(logBodyLimit)));
}

void AppStoreConnectService::listApps(Completion<QList<ASCApp>> completion)
{
    // Asks for the two named fields only, and unwraps the list from the response envelope; an
    // error is passed on as it came.
    apiRequest<ASCResponse<ASCApp>>(
        "GET", u"/apps?fields[apps]=name,bundleId"_s, std::nullopt,
        [completion = std::move(completion)](AsyncResult<ASCResponse<ASCApp>> result) {
            completion(result.isSuccess() ? AsyncResult<QList<ASCApp>>::success(result.value().data)
                                          : AsyncResult<QList<ASCApp>>::failure(result.sharedError()));
        });
}

void AppStoreConnectService::getLatestEditableVersion(const QString &appID, Completion<QString> completion)
{
    apiRequest<ASCResponse<ASCAppStoreVersion>>(
        "GET", u"/apps/"_s + pathComponent(appID) + u"/appStoreVersions?limit=5"_s, std::nullopt,
        [completion = std::move(completion)](AsyncResult<ASCResponse<ASCAppStoreVersion>> result) {
            if (!result.isSuccess()) {
                completion(AsyncResult<QString>::failure(result.sharedError()));
                return;
            }
            // At most five versions are requested and no sort order is given, so the result is the
            // first editable one in the order of the answer. A list without one is an error, not
            // an empty identifier.
            for (const ASCAppStoreVersion &version : result.value().data) {
                if (editableStates().contains(version.attributes.appStoreState)) {
                    completion(AsyncResult<QString>::success(version.id));
                    return;
                }
            }
            completion(AsyncResult<QString>::failure(AppStoreConnectError::noVersionFound()));
        });
}

void AppStoreConnectService::getLocalizations(const QString &versionID,
                                              Completion<QList<ASCLocalization>> completion)
{
    // One request for up to 200 entries; no further page is fetched.
    apiRequest<ASCResponse<ASCLocalization>>(
        "GET",
        u"/appStoreVersions/"_s + pathComponent(versionID) + u"/appStoreVersionLocalizations?limit=200"_s,
        std::nullopt, [completion = std::move(completion)](AsyncResult<ASCResponse<ASCLocalization>> result) {
            completion(result.isSuccess()
                           ? AsyncResult<QList<ASCLocalization>>::success(result.value().data)
                           : AsyncResult<QList<ASCLocalization>>::failure(result.sharedError()));
        });
}

void AppStoreConnectService::pushLocalization(const QString &versionID, const QString &locale,
                                              const QMap<QString, QString> &fields,
                                              Completion<Done> completion)
{
    // The store has separate requests for changing and adding a localization, so the existing ones
    // are listed first to choose between them. The arguments are captured by value, since the
    // caller's references may be gone when the answer comes.
    getLocalizations(versionID, [this, versionID, locale, fields, completion = std::move(completion)](
                                    AsyncResult<QList<ASCLocalization>> result) {
        if (!result.isSuccess()) {
            completion(AsyncResult<Done>::failure(result.sharedError()));
            return;
        }
        for (const ASCLocalization &localization : result.value()) {
            // The locale has to match exactly: "en" does not match "en-US" and leads to a new
            // localization.
            if (localization.attributes.locale == locale) {
                updateLocalization(localization.id, fields, completion);
                return;
            }
        }
        // Reached only when the loop found no match, so one push makes one write and the
        // completion is handed to one of the two paths.
        createLocalization(versionID, locale, fields, completion);
    });
}

namespace {

// Adapts a completion that only wants to know whether the write worked: the localization in the
// answer is dropped and an error is passed on.
Completion<ASCSingleResponse<ASCLocalization>> discardingResponse(Completion<Done> completion)
{
    return [completion = std::move(completion)](AsyncResult<ASCSingleResponse<ASCLocalization>> result) {
        completion(result.isSuccess() ? AsyncResult<Done>::success({})
                                      : AsyncResult<Done>::failure(result.sharedError()));
    };
}

} // namespace

void AppStoreConnectService::updateLocalization(const QString &id, const QMap<QString, QString> &fields,
                                                Completion<Done> completion)
{
    // Unlike createLocalization, this sets no locale itself, as the identifier already says which
    // localization is meant.
    const ASCRequestBody body{{localizationType, id, ASCLocalizationAttributes::fromFields(fields)}};
    apiRequest<ASCSingleResponse<ASCLocalization>>("PATCH",
                                                   u"/appStoreVersionLocalizations/"_s + pathComponent(id),
                                                   body.encoded(), discardingResponse(std::move(completion)));
}

void AppStoreConnectService::createLocalization(const QString &versionID, const QString &locale,
                                                const QMap<QString, QString> &fields,
                                                Completion<Done> completion)
{
    ASCLocalizationAttributes attributes = ASCLocalizationAttributes::fromFields(fields);
    // Set after the fields are converted, so the locale argument decides, whatever the fields
    // held.
    attributes.locale = locale;
    // The relationship names the version the new localization belongs to; the path does not carry
    // it.
    const ASCCreateRequestBody body{{localizationType, attributes, {{{u"appStoreVersions"_s, versionID}}}}};
    apiRequest<ASCSingleResponse<ASCLocalization>>("POST", u"/appStoreVersionLocalizations"_s, body.encoded(),
                                                   discardingResponse(std::move(completion)));
}
