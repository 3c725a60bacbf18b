#include "Drellin/ViewModels/TranslationErrorType.h"
#include "Platform/LirnError.h"

#include <QTest>

using Kind = TranslationErrorType::Kind;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TranslationErrorType::Kind)
Q_DECLARE_METATYPE(TranslationErrorType)

class TestTranslationErrorType : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classifiesByKeywordGroup_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("localized");
        QTest::addColumn<QStringList>("userInfo");
        QTest::addColumn<Kind>("expected");

        QTest::newRow("incorrect api key, any case")
            << u""_s << u"Incorrect API Key provided"_s << QStringList() << Kind::apiKey;
        QTest::newRow("401 inside a longer number")
            << u"code 94012"_s << u""_s << QStringList() << Kind::apiKey;
        QTest::newRow("unauthorized in user info")
            << u""_s << u""_s << QStringList{u"Unauthorized"_s} << Kind::apiKey;
        QTest::newRow("credits before rate limit") << u"HTTP 429"_s << u"You exceeded your current quota"_s
                                                   << QStringList() << Kind::insufficientCredits;
        QTest::newRow("api key before rate limit")
            << u"rate limit"_s << u"bad api key"_s << QStringList() << Kind::apiKey;
        QTest::newRow("too many requests")
            << u""_s << u"Too Many Requests"_s << QStringList() << Kind::rateLimited;
        QTest::newRow("rate_limit code")
            << u""_s << u""_s << QStringList{u"rate_limit_exceeded"_s} << Kind::rateLimited;
        QTest::newRow("server error any case")
            << u""_s << u"Internal SERVER ERROR"_s << QStringList() << Kind::serverError;
        QTest::newRow("503") << u"status 503"_s << u""_s << QStringList() << Kind::serverError;
        QTest::newRow("overloaded") << u""_s << u"The engine is overloaded"_s << QStringList()
                                    << Kind::serverError;
        QTest::newRow("timed out only")
            << u""_s << u"The request timed out."_s << QStringList() << Kind::connectionError;
        QTest::newRow("could not connect")
            << u""_s << u"Could not connect to the service"_s << QStringList() << Kind::connectionError;
        QTest::newRow("nothing matches")
            << u"Error Domain=X Code=7"_s << u"Bad thing"_s << QStringList() << Kind::unknown;
        QTest::newRow("a key's digits are no keyword")
            << u""_s << u"Key sk-abc401def500ghi429 refused"_s << QStringList() << Kind::unknown;
    }

    void classifiesByKeywordGroup()
    {
        QFETCH(QString, description);
        QFETCH(QString, localized);
        QFETCH(QStringList, userInfo);
        QFETCH(Kind, expected);
        QCOMPARE(TranslationErrorType::classify({description, localized, userInfo}).kind(), expected);
    }

    void unknownMessage_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("localized");
        QTest::addColumn<QStringList>("userInfo");
        QTest::addColumn<QString>("expectedText");

        QTest::newRow("all empty") << u""_s << u""_s << QStringList() << u""_s;
        QTest::newRow("lower-cased localized")
            << u"Error Domain=X"_s << u"Weird Failure"_s << QStringList() << u"weird failure"_s;
        QTest::newRow("(null) takes the user info")
            << u"Error Domain=X"_s << u"Operation (null)"_s << QStringList{u"First"_s, u"Second"_s}
            << u"first second"_s;
        QTest::newRow("(null) without user info takes the printed form")
            << u"Error Domain=Foo Code=3"_s << u"(null)"_s << QStringList() << u"error domain=foo code=3"_s;
        QTest::newRow("cut to 200 characters")
            << u""_s << QString(500, u'Q') << QStringList() << QString(200, u'q');
        // A flag is one user-perceived character made of four UTF-16 units.
        QTest::newRow("cut by user-perceived characters")
            << u""_s << QString(250, u'x').replace(0, 1, u"\U0001F1E9\U0001F1EA"_s) << QStringList()
            << (u"\U0001F1E9\U0001F1EA"_s + QString(199, u'x'));
        QTest::newRow("a key in the message is masked") << u""_s << u"Bad key sk-proj-ABCDEFGHIJKLMNOP here"_s
                                                        << QStringList() << u"bad key sk-*** here"_s;
    }

    void unknownMessage()
    {
        QFETCH(QString, description);
        QFETCH(QString, localized);
        QFETCH(QStringList, userInfo);
        QFETCH(QString, expectedText);
        const TranslationErrorType result =
            TranslationErrorType::classify({description, localized, userInfo});
        QCOMPARE(result, TranslationErrorType::unknown(expectedText));
    }

    void presentation_data()
    {
        QTest::addColumn<TranslationErrorType>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("retry");

        QTest::newRow("unknown empty") << TranslationErrorType::unknown({}) << u"Translation Error"_s
                                       << u"An unexpected error occurred. Try again."_s
                                       << u"exclamationmark.triangle.fill"_s << false << true;
        QTest::newRow("unknown text") << TranslationErrorType::unknown(u"oops"_s) << u"Translation Error"_s
                                      << u"oops"_s << u"exclamationmark.triangle.fill"_s << false << true;
        QTest::newRow("apiKey") << TranslationErrorType(Kind::apiKey) << u"API Key Required"_s
                                << u"Please add a valid OpenAI API key in Settings to continue."_s
                                << u"key.fill"_s << true << false;
        QTest::newRow("rateLimited")
            << TranslationErrorType(Kind::rateLimited) << u"Rate Limit Reached"_s
            << u"You've hit the OpenAI rate limit. Wait a minute and try again, or upgrade your API plan."_s
            << u"clock.badge.exclamationmark"_s << false << true;
        QTest::newRow("insufficientCredits")
            << TranslationErrorType(Kind::insufficientCredits) << u"Insufficient Credits"_s
            << u"Your OpenAI account has run out of credits. Add credits at platform.openai.com/account/billing."_s
            << u"creditcard.trianglebadge.exclamationmark"_s << false << false;
        QTest::newRow("serverError")
            << TranslationErrorType(Kind::serverError) << u"Server Error"_s
            << u"OpenAI's servers are temporarily unavailable. Try again in a few minutes."_s
            << u"server.rack"_s << false << true;
        QTest::newRow("connectionError")
            << TranslationErrorType(Kind::connectionError) << u"Connection Error"_s
            << u"Could not connect to OpenAI. Check your internet connection and try again."_s
            << u"wifi.exclamationmark"_s << false << true;
    }

    void presentation()
    {
        QFETCH(TranslationErrorType, error);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, icon);
        QFETCH(bool, settings);
        QFETCH(bool, retry);
        QCOMPARE(error.title(), title);
        QCOMPARE(error.message(), message);
        QCOMPARE(error.iconName(), icon);
        QCOMPARE(error.showSettingsButton(), settings);
        QCOMPARE(error.showRetryButton(), retry);
    }

    void equality()
    {
        QCOMPARE(TranslationErrorType::unknown(u"a"_s), TranslationErrorType::unknown(u"a"_s));
        QVERIFY(TranslationErrorType::unknown(u"a"_s) != TranslationErrorType::unknown(u"b"_s));
        QVERIFY(TranslationErrorType(Kind::apiKey) != TranslationErrorType(Kind::rateLimited));
        QVERIFY(TranslationErrorType::unknown({}) != TranslationErrorType(Kind::serverError));
    }

    void classifiesThrownErrors()
    {
        const LirnError rateLimited(u"Parlvane.PythonHelperError"_s, 1, u"OpenAI replied 429: slow down"_s);
        QCOMPARE(TranslationErrorType::classify(std::make_exception_ptr(rateLimited)).kind(),
                 Kind::rateLimited);
        // The code is part of the printed form, as a service's HTTP status would be.
        const LirnError byCode(u"Parlvane"_s, 401, u"refused"_s);
        QCOMPARE(TranslationErrorType::classify(byCode).kind(), Kind::apiKey);
        QCOMPARE(TranslationErrorType::classify(std::exception_ptr()), TranslationErrorType::unknown({}));

        const LirnError withKey(u"Parlvane"_s, 2, u"bad key sk-1234567890abcdefXYZ"_s);
        const QString printed = TranslationErrorType::printedForm(withKey);
        QCOMPARE(printed, u"Error Domain=Parlvane Code=2 \"bad key sk-***\""_s);
    }
};

QTEST_GUILESS_MAIN(TestTranslationErrorType)
#include "tst_TranslationErrorType.moc"
