#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Services/AppStoreConnectService.h"
#include "support/FakeHttpServer.h"
#include "support/StdoutCapture.h"
#include "support/TestECKey.h"

#include <QJsonDocument>
#include <QtTest>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

bool verifiesRawES256(EVP_PKEY *key, const QByteArray &message, const QByteArray &raw)
{
    if (raw.size() != 64)
        return false;
    ECDSA_SIG *signature = ECDSA_SIG_new();
    const auto *bytes = reinterpret_cast<const unsigned char *>(raw.constData());
    ECDSA_SIG_set0(signature, BN_bin2bn(bytes, 32, nullptr), BN_bin2bn(bytes + 32, 32, nullptr));
    unsigned char *der = nullptr;
    const int derLength = i2d_ECDSA_SIG(signature, &der);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    const bool valid = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                       EVP_DigestVerify(context, der, size_t(derLength),
                                        reinterpret_cast<const unsigned char *>(message.constData()),
                                        size_t(message.size())) == 1;
    EVP_MD_CTX_free(context);
    OPENSSL_free(der);
    ECDSA_SIG_free(signature);
    return valid;
}

QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

QJsonObject localization(const QString &id, const QString &locale)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), QStringLiteral("appStoreVersionLocalizations")},
            {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("locale"), locale},
                                                       {QStringLiteral("keywords"), QJsonValue::Null}}}};
}

const QString singleLocalization = QStringLiteral(
    R"({"data":{"id":"loc","type":"appStoreVersionLocalizations","attributes":{"locale":"xx"}}})");

} // namespace

// The App Store Connect client against a local stand-in of the API: signed tokens, resources,
// listing texts written, and the service's error bodies turned into messages.
class TestAppStoreConnectService : public QObject
{
    Q_OBJECT

private:
    FakeHttpServer m_api{QStringLiteral("fake_appstore.py")};
    TestECKey m_key;
    const QString m_keyID{QStringLiteral("K\"EY\\1")};
    const QString m_issuerID{QStringLiteral("69a6de70-03db-47e3-e053-5b8c7c11a4d1")};

    AppStoreConnectService &service() { return AppStoreConnectService::shared(); }

    void setCredentials(const QString &keyID, const QString &pem)
    {
        AppStoreConnectCredentials credentials;
        credentials.issuerID = m_issuerID;
        credentials.keyID = keyID;
        credentials.privateKeyPEM = pem;
        credentials.selectedAppID = QStringLiteral("app-1");
        AppStoreConnectCredentials::setShared(credentials);
    }

    template <typename T, typename Start> std::optional<AsyncResult<T>> run(Start start)
    {
        std::optional<AsyncResult<T>> result;
        start([&result](AsyncResult<T> r) { result = std::move(r); });
        [&] { QTRY_VERIFY(result.has_value()); }();
        return result;
    }

    std::optional<AsyncResult<QList<ASCApp>>> listApps()
    {
        return run<QList<ASCApp>>([this](auto done) { service().listApps(done); });
    }

    std::optional<AsyncResult<Done>> push(const QString &locale, const QMap<QString, QString> &fields)
    {
        return run<Done>(
            [&](auto done) { service().pushLocalization(QStringLiteral("v1"), locale, fields, done); });
    }

    static const QString appsPath;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_api.start(), qPrintable(m_api.errorString()));
        service().setBaseURL(m_api.baseURL() + QStringLiteral("/v1"));
    }

    void init()
    {
        m_api.reset();
        setCredentials(m_keyID, m_key.pem());
    }

    void tokenVerifiesAndCarriesHeaderAndClaims()
    {
        m_api.setRoute(
            QStringLiteral("GET"), appsPath, 200,
            json(
                R"({"data":[{"type":"apps","id":"1","attributes":{"name":"Notes","bundleId":"com.n","sku":"x"}}]})"));
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const auto first = listApps();
        const auto second = listApps();
        QVERIFY(first && first->isSuccess() && second && second->isSuccess());
        QCOMPARE(first->value(),
                 (QList<ASCApp>{{QStringLiteral("1"), {QStringLiteral("Notes"), QStringLiteral("com.n")}}}));

        const QJsonArray requests = m_api.requests(QStringLiteral("GET"), QStringLiteral("/v1/apps"));
        QCOMPARE(requests.size(), 2);
        for (const QJsonValue &request : requests) {
            const QJsonObject headers = request[QStringLiteral("headers")].toObject();
            QCOMPARE(headers[QStringLiteral("content-type")].toString(), QStringLiteral("application/json"));
            const QString authorization = headers[QStringLiteral("authorization")].toString();
            QVERIFY(authorization.startsWith(QStringLiteral("Bearer ")));
            const QStringList segments = authorization.mid(7).split(u'.');
            QCOMPARE(segments.size(), 3);
            for (const QString &segment : segments)
                QVERIFY(!segment.contains(u'=') && !segment.contains(u'+') && !segment.contains(u'/'));
            const auto decode = [](const QString &segment) {
                return QByteArray::fromBase64(segment.toLatin1(), QByteArray::Base64UrlEncoding);
            };
            // The key id is JSON-encoded, not pasted: its quote and backslash are escaped.
            QCOMPARE(decode(segments[0]),
                     QByteArray("{\"alg\":\"ES256\",\"kid\":\"K\\\"EY\\\\1\",\"typ\":\"JWT\"}"));
            const QByteArray payloadText = decode(segments[1]);
            QVERIFY(
                payloadText.startsWith(QByteArray("{\"iss\":\"" + m_issuerID.toLatin1() + "\",\"iat\":")));
            const QJsonObject payload = json(payloadText);
            QCOMPARE(payload[QStringLiteral("aud")].toString(), QStringLiteral("appstoreconnect-v1"));
            const qint64 issuedAt = payload[QStringLiteral("iat")].toInteger();
            QVERIFY(issuedAt >= before && issuedAt <= QDateTime::currentSecsSinceEpoch());
            QCOMPARE(payload[QStringLiteral("exp")].toInteger(), issuedAt + 1200);
            QVERIFY(verifiesRawES256(m_key.key(), (segments[0] + u'.' + segments[1]).toLatin1(),
                                     decode(segments[2])));
        }
    }

    void unusableCredentialsSendNothing_data()
    {
        QTest::addColumn<QString>("keyID");
        QTest::addColumn<QString>("pem");
        QTest::addColumn<QString>("message");
        const QString notConfigured =
            QStringLiteral("App Store Connect is not configured. Add your credentials in Settings.");
        const QString invalidKey = QStringLiteral("Invalid private key. Please re-import your .p8 file.");
        QTest::newRow("empty key id") << QString() << QStringLiteral("pem") << notConfigured;
        QTest::newRow("not PEM") << QStringLiteral("K")
                                 << QStringLiteral(
                                        "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n")
                                 << invalidKey;
        const TestECKey p384("P-384");
        QTest::newRow("other curve") << QStringLiteral("K") << p384.pem() << invalidKey;
    }

    void unusableCredentialsSendNothing()
    {
        QFETCH(QString, keyID);
        QFETCH(QString, pem);
        QFETCH(QString, message);
        setCredentials(keyID, pem);
        const auto result = listApps();
        QVERIFY(result && !result->isSuccess());
        QVERIFY(result->errorAs<AppStoreConnectError>());
        QCOMPARE(result->error().description(), message);
        QCOMPARE(m_api.requests().size(), 0);
    }

    void statusDecidesSuccess_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("succeeds");
        for (int status : {200, 201, 299})
            QTest::newRow(qPrintable(QString::number(status))) << status << true;
        for (int status : {300, 401, 500})
            QTest::newRow(qPrintable(QString::number(status))) << status << false;
    }

    void statusDecidesSuccess()
    {
        QFETCH(int, status);
        QFETCH(bool, succeeds);
        m_api.setRoute(QStringLiteral("GET"), appsPath, status, json(R"({"data":[]})"));
        const auto result = listApps();
        QVERIFY(result);
        QCOMPARE(result->isSuccess(), succeeds);
        if (!succeeds) {
            QVERIFY(result->errorAs<AppStoreConnectError>());
            QCOMPARE(result->errorAs<AppStoreConnectError>()->statusCode(), status);
        }
    }

    void errorBodyBecomesTheMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hasDetail");
        const QByteArray conflict =
            R"({"errors":[{"code":"ENTITY_ERROR","title":"Conflict","detail":"Version is locked"},{"title":"x"}]})";
        QTest::newRow("code, title and detail")
            << 409 << conflict
            << QStringLiteral("API error (409): [ENTITY_ERROR] Conflict \u2014 Version is locked") << true;
        QTest::newRow("detail equals title")
            << 400 << QByteArray(R"({"errors":[{"title":"Bad","detail":"Bad"}]})")
            << QStringLiteral("API error (400): Bad") << true;
        QTest::newRow("no title") << 400 << QByteArray(R"({"errors":[{"detail":"Missing"}]})")
                                  << QStringLiteral("API error (400): Request failed \u2014 Missing") << true;
        // What is no error document of the store's own is said by its status, never as raw JSON or markup.
        QTest::newRow("empty errors") << 400 << QByteArray(R"({"errors":[]})")
                                      << QStringLiteral("API error (400): Bad Request") << false;
        QTest::newRow("top-level array")
            << 400 << QByteArray("[1]") << QStringLiteral("API error (400): Bad Request") << false;
        QTest::newRow("a gateway's JSON") << 504 << QByteArray(R"({"message":"upstream timed out"})")
                                          << QStringLiteral("API error (504): Gateway Timeout") << false;
        QTest::newRow("a web page") << 500
                                    << "<!DOCTYPE html>\n<html><body>" + QByteArray(300, 'x') +
                                           "</body></html>"
                                    << QStringLiteral("API error (500): Internal Server Error") << false;
        QTest::newRow("markup after blank lines, unknown status")
            << 599 << QByteArray("\r\n  <?xml version=\"1.0\"?><error/>")
            << QStringLiteral("API error (599): Server Error") << false;
        QTest::newRow("120 characters") << 500 << QByteArray(120, 'a')
                                        << QStringLiteral("API error (500): ") + QString(120, u'a') << false;
        QTest::newRow("121 characters")
            << 500 << QByteArray(121, 'a')
            << QStringLiteral("API error (500): ") + QString(120, u'a') + QStringLiteral("...") << true;
        const QString accented = QStringLiteral("e\u0301");
        QTest::newRow("121 accented letters")
            << 500 << accented.repeated(121).toUtf8()
            << QStringLiteral("API error (500): ") + accented.repeated(120) + QStringLiteral("...") << true;
        QTest::newRow("empty body") << 502 << QByteArray() << QStringLiteral("API error (502): Bad Gateway")
                                    << false;
        QTest::newRow("blank body") << 500 << QByteArray("\r\n ")
                                    << QStringLiteral("API error (500): Internal Server Error") << false;
        QTest::newRow("not UTF-8") << 500 << QByteArray("\xff\xfe\xfd")
                                   << QStringLiteral("API error (500): Unknown error") << false;
    }

    void errorBodyBecomesTheMessage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, hasDetail);
        const AppStoreConnectError error = AppStoreConnectError::fromAPIResponse(status, body);
        QCOMPARE(error.errorDescription(), message);
        QCOMPARE(error.detailDescription().has_value(), hasDetail);
        if (hasDetail)
            QCOMPARE(*error.detailDescription(), QString::fromUtf8(body));
    }

    void errorBodyOfTheServiceReachesTheCaller()
    {
        const QByteArray body = R"({"errors":[{"code":"NOT_FOUND","title":"Missing","detail":"No app"}]})";
        m_api.setRoute(QStringLiteral("GET"), appsPath, 404, json(body));
        const auto result = listApps();
        QVERIFY(result && result->errorAs<AppStoreConnectError>());
        QCOMPARE(result->error().description(),
                 QStringLiteral("API error (404): [NOT_FOUND] Missing \u2014 No app"));
        QCOMPARE(
            json(result->errorAs<AppStoreConnectError>()->detailDescription().value_or(QString()).toUtf8()),
            json(body));
    }

    // A success status over what is no data of the store's (a network's sign-in page) is said as
    // such, with what came in the log.
    void aSuccessThatIsNoDataIsSaidAsSuch_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("message");
        QTest::newRow("a sign-in page")
            << QStringLiteral("\n<html><body>Sign in to the hotel network</body></html>")
            << QStringLiteral("text/html")
            << QStringLiteral(
                   "App Store Connect answered with a web page instead of data; is the network asking "
                   "you to sign in?");
        QTest::newRow("plain text") << QStringLiteral("Welcome to the hotel network")
                                    << QStringLiteral("text/plain")
                                    << QStringLiteral("App Store Connect answered without the data Lirn Translate "
                                                      "expected.");
        QTest::newRow("JSON without the data") << QStringLiteral("{\"meta\":{\"paging\":{}}}")
                                               << QStringLiteral("application/json")
                                               << QStringLiteral("App Store Connect answered without the data "
                                                                 "Lirn Translate expected.");
        QTest::newRow("data lacking a member")
            << QStringLiteral("{\"data\":[{\"id\":\"1\",\"attributes\":{\"name\":\"N\"}}]}")
            << QStringLiteral("application/json")
            << QStringLiteral("App Store Connect answered without the data Lirn Translate expected.");
    }
    void aSuccessThatIsNoDataIsSaidAsSuch()
    {
        QFETCH(QString, body);
        QFETCH(QString, contentType);
        QFETCH(QString, message);
        m_api.setRoute(QStringLiteral("GET"), appsPath, 200, body, contentType);
        StdoutCapture output;
        const auto result = listApps();
        QVERIFY(result && !result->isSuccess());
        QVERIFY(result->errorAs<AppStoreConnectError>());
        QCOMPARE(result->error().description(), message);
        const QString printed = output.text();
        QVERIFY2(printed.contains(QStringLiteral("[AppStoreConnect] GET /apps") +
                                  QStringLiteral("?fields[apps]=name,bundleId answered 200: ")) &&
                     printed.contains(body.trimmed()),
                 qPrintable(printed));
    }

    void editableVersionIsTheFirstEditableOfFive_data()
    {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("second editable")
            << QStringList{QStringLiteral("READY_FOR_SALE"), QStringLiteral("PREPARE_FOR_SUBMISSION")}
            << QStringLiteral("v2");
        QTest::newRow("first of two editable")
            << QStringList{QStringLiteral("WAITING_FOR_REVIEW"), QStringLiteral("PREPARE_FOR_SUBMISSION")}
            << QStringLiteral("v1");
        QTest::newRow("none editable") << QStringList{QStringLiteral("READY_FOR_SALE")} << QString();
        QTest::newRow("no versions") << QStringList{} << QString();
    }

    void editableVersionIsTheFirstEditableOfFive()
    {
        QFETCH(QStringList, states);
        QFETCH(QString, chosen);
        QJsonArray versions;
        for (qsizetype i = 0; i < states.size(); ++i)
            versions.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("v%1").arg(i + 1)},
                                        {QStringLiteral("attributes"),
                                         QJsonObject{{QStringLiteral("versionString"), QStringLiteral("1.0")},
                                                     {QStringLiteral("appStoreState"), states.at(i)}}}});
        // An id is percent-encoded into the path, so it cannot change which resource is asked for.
        m_api.setRoute(QStringLiteral("GET"), QStringLiteral("/v1/apps/a/b?c/appStoreVersions?limit=5"), 200,
                       QJsonObject{{QStringLiteral("data"), versions}});
        const auto result = run<QString>(
            [this](auto done) { service().getLatestEditableVersion(QStringLiteral("a/b?c"), done); });
        QVERIFY(result);
        const QJsonArray requests = m_api.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first()[QStringLiteral("rawPath")].toString(),
                 QStringLiteral("/v1/apps/a%2Fb%3Fc/appStoreVersions?limit=5"));
        if (chosen.isEmpty()) {
            QVERIFY(result->errorAs<AppStoreConnectError>());
            QCOMPARE(
                result->error().description(),
                QStringLiteral(
                    "No editable App Store version found. Create a new version in App Store Connect first."));
        } else {
            QVERIFY(result->isSuccess());
            QCOMPARE(result->value(), chosen);
        }
    }

    void pushUpdatesOrCreatesTheLocaleOnly_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("update the matching locale")
            << QStringLiteral("de-DE") << QVariantMap{{QStringLiteral("keywords"), QStringLiteral("k")}}
            << QStringLiteral("PATCH") << QStringLiteral("/v1/appStoreVersionLocalizations/loc-2")
            << QByteArray(
                   R"({"data":{"type":"appStoreVersionLocalizations","id":"loc-2","attributes":{"keywords":"k"}}})");
        QTest::newRow("first of two with the locale")
            << QStringLiteral("en-US") << QVariantMap{} << QStringLiteral("PATCH")
            << QStringLiteral("/v1/appStoreVersionLocalizations/loc-1")
            << QByteArray(R"({"data":{"type":"appStoreVersionLocalizations","id":"loc-1","attributes":{}}})");
        QTest::newRow("create a missing locale")
            << QStringLiteral("fr-FR")
            << QVariantMap{{QStringLiteral("description"), QStringLiteral("d")},
                           {QStringLiteral("whatsNew"), QString()},
                           {QStringLiteral("name"), QStringLiteral("n")}}
            << QStringLiteral("POST") << QStringLiteral("/v1/appStoreVersionLocalizations")
            << QByteArray(
                   R"({"data":{"type":"appStoreVersionLocalizations","attributes":{"locale":"fr-FR","description":"d","whatsNew":""},)"
                   R"("relationships":{"appStoreVersion":{"data":{"type":"appStoreVersions","id":"v1"}}}}})");
        QTest::newRow("locale compared with its case")
            << QStringLiteral("de-de") << QVariantMap{} << QStringLiteral("POST")
            << QStringLiteral("/v1/appStoreVersionLocalizations")
            << QByteArray(
                   R"({"data":{"type":"appStoreVersionLocalizations","attributes":{"locale":"de-de"},)"
                   R"("relationships":{"appStoreVersion":{"data":{"type":"appStoreVersions","id":"v1"}}}}})");
    }

    void pushUpdatesOrCreatesTheLocaleOnly()
    {
        QFETCH(QString, locale);
        QFETCH(QVariantMap, fields);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        m_api.setRoute(
            QStringLiteral("GET"),
            QStringLiteral("/v1/appStoreVersions/v1/appStoreVersionLocalizations?limit=200"), 200,
            QJsonObject{{QStringLiteral("data"),
                         QJsonArray{localization(QStringLiteral("loc-1"), QStringLiteral("en-US")),
                                    localization(QStringLiteral("loc-2"), QStringLiteral("de-DE")),
                                    localization(QStringLiteral("loc-3"), QStringLiteral("en-US"))}}});
        m_api.setRoute(QStringLiteral("PATCH"), QStringLiteral("/v1/appStoreVersionLocalizations/loc-1"), 200,
                       json(singleLocalization.toUtf8()));
        m_api.setRoute(QStringLiteral("PATCH"), QStringLiteral("/v1/appStoreVersionLocalizations/loc-2"), 200,
                       json(singleLocalization.toUtf8()));
        m_api.setRoute(QStringLiteral("POST"), QStringLiteral("/v1/appStoreVersionLocalizations"), 201,
                       json(singleLocalization.toUtf8()));
        QMap<QString, QString> texts;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            texts.insert(it.key(), it.value().toString());

        const auto result = push(locale, texts);
        QVERIFY2(result && result->isSuccess(),
                 result && !result->isSuccess() ? qPrintable(result->error().description()) : "");
        const QJsonArray writes = m_api.requests(method);
        const QString other = method == u"POST" ? QStringLiteral("PATCH") : QStringLiteral("POST");
        QCOMPARE(writes.size(), 1);
        QCOMPARE(m_api.requests(other).size(), 0);
        QCOMPARE(writes.first()[QStringLiteral("path")].toString(), path);
        QCOMPARE(json(writes.first()[QStringLiteral("body")].toString().toUtf8()), json(body));
    }

    void refusedWriteIsAnError()
    {
        m_api.setRoute(QStringLiteral("GET"),
                       QStringLiteral("/v1/appStoreVersions/v1/appStoreVersionLocalizations?limit=200"), 200,
                       json(R"({"data":[]})"));
        m_api.setRoute(QStringLiteral("POST"), QStringLiteral("/v1/appStoreVersionLocalizations"), 409,
                       json(R"({"errors":[{"title":"Locale not allowed"}]})"));
        const auto result = push(QStringLiteral("xx"), {{QStringLiteral("keywords"), QStringLiteral("k")}});
        QVERIFY(result && !result->isSuccess());
        QCOMPARE(result->error().description(), QStringLiteral("API error (409): Locale not allowed"));
    }
};

const QString TestAppStoreConnectService::appsPath = QStringLiteral("/v1/apps?fields[apps]=name,bundleId");

QTEST_GUILESS_MAIN(TestAppStoreConnectService)
#include "tst_AppStoreConnectService.moc"
