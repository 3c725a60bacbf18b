/*
 * Checks how TranslationErrorType turns a raised error into what a user sees: a kind, a title, a
 * message, an icon and the buttons to offer. Errors go in as LirnError or ServiceLinkError values,
 * exception pointers or plain text parts, and the results are compared as whole values or accessor
 * by accessor. Methods ending in _data fill a table that Qt Test feeds, row by row, to the slot of
 * the same name without the suffix. The tests share no state, so they can run in any order.
 */
#include "Drellin/ViewModels/TranslationErrorType.h"
#include "Platform/LirnError.h"
#include "Platform/ServiceLink.h"

#include <QTest>

using Kind = TranslationErrorType::Kind;
using namespace Qt::StringLiterals;

// Makes both types known to Qt's meta-type system, through which addColumn and QFETCH store table
// cells and check their type.
Q_DECLARE_METATYPE(TranslationErrorType::Kind)
Q_DECLARE_METATYPE(TranslationErrorType)

class TestTranslationErrorType : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The service's code for what OpenAI answered decides; the text beside it does not.
    void classifiesByTheServiceCode_data()
    {
        // Cells are streamed in the order the columns are added here, and each must have exactly
        // its column's type. That is why texts are written as QString literals with _s and codes
        // as plain int.
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Kind>("expected");

        // Codes 4 to 9 map to a provider class only together with this domain. The rows further
        // down reuse some of these numbers under other domains and expect unknown.
        const QString service = u"Parlvane.PythonHelperError"_s;
        QTest::newRow("key rejected") << service << 4
                                      << u"Python helper error: OpenAI rejected the API key (HTTP 401): "
                                         u"Incorrect API key provided."_s
                                      << Kind::apiKey;
        QTest::newRow("quota") << service << 5
                               << u"Python helper error: OpenAI quota exceeded (insufficient_quota)"_s
                               << Kind::insufficientCredits;
        QTest::newRow("rate limit") << service << 6
                                    << u"Python helper error: No unit could be translated: OpenAI rate "
                                       u"limit reached (HTTP 429) after 4 tries"_s
                                    << Kind::rateLimited;
        QTest::newRow("server error")
            << service << 7 << u"Python helper error: OpenAI server error (HTTP 503)"_s << Kind::serverError;
        QTest::newRow("no connection")
            << service << 8 << u"Python helper error: Could not connect to OpenAI at x"_s
            << Kind::connectionError;
        // The kind comes from code 9, not from the sentence: the same sentence with code 8 appears
        // in the whatHappened table, and code 8 is classed here as a connection error.
        QTest::newRow("no answer") << service << 9
                                   << u"Python helper error: The model did not answer within 120 seconds"_s
                                   << Kind::noAnswer;
        // The link to the translation service broke or could not be made: that is said as the
        // link says it, never as a connection to OpenAI.
        for (const auto errorCase :
             {ServiceLink::ServiceLinkError::Case::connectionInterrupted,
              ServiceLink::ServiceLinkError::Case::connectionInvalidated,
              ServiceLink::ServiceLinkError::Case::serviceUnavailable,
              ServiceLink::ServiceLinkError::Case::unhandledMethod}) {
            // The row streams the link error's own domain, code and description, so the test
            // follows whatever values ServiceLinkError assigns to each case instead of repeating
            // them.
            const ServiceLink::ServiceLinkError error(errorCase, u"com.quelvorn.app.Parlvane"_s, u"x"_s);
            // addRow formats the row name in printf style, and the code in it tells the four rows
            // apart in a failure report.
            QTest::addRow("service link %d", error.code())
                << error.domain() << error.code() << error.description() << Kind::unknown;
        }
        // Other domains' codes are theirs: a parser's 5 or 6, a file's 5 are no provider's answer.
        QTest::newRow("parser code 5") << u"QJsonParseError"_s << 5 << u"illegal value"_s << Kind::unknown;
        QTest::newRow("parser code 6") << u"QJsonParseError"_s << 6 << u"garbage"_s << Kind::unknown;
        QTest::newRow("file code 5") << u"QFileDevice"_s << 5 << u"cannot open"_s << Kind::unknown;
        // The service's domain alone is not enough: its codes 3 and 2, used in this row and the
        // next, stand for no provider class and stay unknown.
        QTest::newRow("worker line no reply")
            << service << 3 << u"The worker wrote a line that is not a reply: Loading plugins..."_s
            << Kind::unknown;
        // A code that merely looks like a status, or a service code of another domain, is no class.
        QTest::newRow("plain worker error")
            << service << 2 << u"Python helper error: 401 429 503"_s << Kind::unknown;
        // Code 6 with a text about a rate limit would be rateLimited under the service's domain.
        // Under this one both hints are ignored.
        QTest::newRow("another domain") << u"Parlvane"_s << 6 << u"rate limit"_s << Kind::unknown;
        QTest::newRow("status as a code") << u"Parlvane"_s << 401 << u"refused"_s << Kind::unknown;
    }

    void classifiesByTheServiceCode()
    {
        // QFETCH declares a local whose name must match a column title and whose type must match
        // that column's type, otherwise the test aborts at run time. Renaming a column means
        // renaming it here as well.
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(Kind, expected);
        const LirnError error(domain, code, text);
        // The two overloads must agree: an error passed directly and the same error wrapped in an
        // exception pointer have to give the same kind.
        QCOMPARE(TranslationErrorType::classify(error).kind(), expected);
        QCOMPARE(TranslationErrorType::classify(std::make_exception_ptr(error)).kind(), expected);
    }

    // Job errors name their document; a name holding the words of a provider's message changes
    // nothing, and the error reads as written.
    void documentNamesAreNotRead_data()
    {
        QTest::addColumn<QString>("name");
        // Each name carries words or digits that a text search could take for a provider fault,
        // such as "429 too many requests" or "2401", which contains 401.
        for (const QString &name :
             {u"billing-faq.md"_s, u"Q3-2401 report.txt"_s, u"api key rotation.md"_s, u"network-setup.md"_s,
              u"Insufficient credits and quota.txt"_s, u"rate limit - 429 too many requests.md"_s,
              u"server error 500 502 503 overloaded.txt"_s, u"connection timeout timed out.md"_s,
              u"Unauthorized authentication.strings"_s, u"could not connect.xcstrings"_s}) {
            // The document name doubles as the row name, so names should stay distinct. The
            // pointer from qPrintable is valid only until the end of this statement.
            QTest::newRow(qPrintable(name)) << name;
        }
    }

    void documentNamesAreNotRead()
    {
        QFETCH(QString, name);
        // One name is put into four messages with different domains and codes. The third uses the
        // service's own domain with code 2, so even there the text must not steer the result.
        const QList<LirnError> errors{
            LirnError(u"Retranslation"_s, 1, u"\"%1\" holds nothing to translate into German."_s.arg(name)),
            LirnError(u"Parlvane"_s, -1,
                      u"\"%1\" cannot be translated: its working file holds no document"_s.arg(name)),
            LirnError(
                u"Parlvane.PythonHelperError"_s, 2,
                u"Python helper error: Unit \"welcome\" is not in the working file \"%1.de.xliff\""_s.arg(
                    name)),
            LirnError(u"FileAccess"_s, 3, u"/home/me/Documents/%1: Permission denied"_s.arg(name))};
        for (const LirnError &error : errors) {
            // Equality covers the text as well as the kind, so this also proves the description
            // comes through unaltered, including the "Python helper error: " prefix. It relies on
            // the messages staying under the 200-character cut and holding no key.
            QCOMPARE(TranslationErrorType::classify(error),
                     TranslationErrorType::unknown(error.description()));
        }
    }

    void unknownMessage_data()
    {
        // The first three columns are the parts from which the text of an unknown error is chosen:
        // the localized text first, then the user info, then the printed description.
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("localized");
        QTest::addColumn<QStringList>("userInfo");
        QTest::addColumn<QString>("expectedText");

        // With nothing to choose from, the stored text stays empty. The general sentence a user
        // reads in that case is supplied by message(), as the "unknown empty" row of the
        // presentation table shows.
        QTest::newRow("all empty") << u""_s << u""_s << QStringList() << u""_s;
        QTest::newRow("the text as written")
            << u"Error Domain=X"_s << u"Weird Failure"_s << QStringList() << u"Weird Failure"_s;
        // A localized text containing "(null)" is dropped as a whole, even though "Operation"
        // stands before it, and the user info entries take its place, joined by a space.
        QTest::newRow("(null) takes the user info")
            << u"Error Domain=X"_s << u"Operation (null)"_s << QStringList{u"First"_s, u"Second"_s}
            << u"First Second"_s;
        // Last choice in the chain: the localized text is unusable and there is no user info, so
        // the description is taken.
        QTest::newRow("(null) without user info takes the printed form")
            << u"Error Domain=Foo Code=3"_s << u"(null)"_s << QStringList() << u"Error Domain=Foo Code=3"_s;
        QTest::newRow("cut to 200 characters")
            << u""_s << QString(500, u'Q') << QStringList() << QString(200, u'Q');
        // A flag is one user-perceived character made of four UTF-16 units.
        QTest::newRow("cut by user-perceived characters")
            << u""_s << QString(250, u'x').replace(0, 1, u"\U0001F1E9\U0001F1EA"_s) << QStringList()
            << (u"\U0001F1E9\U0001F1EA"_s + QString(199, u'x'));
        // Only the key is replaced: "sk-" stays, the rest up to the next space becomes "***", and
        // the words around it survive.
        QTest::newRow("a key in the message is masked") << u""_s << u"Bad key sk-proj-ABCDEFGHIJKLMNOP here"_s
                                                        << QStringList() << u"Bad key sk-*** here"_s;
    }

    void unknownMessage()
    {
        QFETCH(QString, description);
        QFETCH(QString, localized);
        QFETCH(QStringList, userInfo);
        QFETCH(QString, expectedText);
        // The braces build the raw parts in order, with an empty fourth value and a zero fifth, so
        // that only the three text columns influence the outcome.
        const TranslationErrorType result =
            TranslationErrorType::classify({description, localized, userInfo, {}, 0});
        QCOMPARE(result, TranslationErrorType::unknown(expectedText));
    }

    void presentation_data()
    {
        // The last two columns tell which buttons appear. In this table only the key error leads
        // to the settings, while missing credits, a missing key and unscored units offer no retry.
        QTest::addColumn<TranslationErrorType>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("retry");

        // The stored text is empty, so message() gives a general sentence; the next row shows that
        // a text which is present is used unchanged.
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
        QTest::newRow("noAnswer")
            << TranslationErrorType(Kind::noAnswer) << u"No Answer from OpenAI"_s
            << u"OpenAI accepted the request but sent no answer. Try again in a few minutes."_s
            << u"exclamationmark.bubble"_s << false << true;
        // Units that were translated and not scored: said with how many, nothing to retry.
        QTest::newRow("some units not scored")
            << TranslationErrorType::unchecked(3, 12) << u"Quality Not Checked"_s
            << u"The quality check failed for 3 of the 12 units this run translated: OpenAI gave them no "
               u"score. Their translations are kept; read them in the review before you export."_s
            << u"sparkle.magnifyingglass"_s << false << false;
        // When both numbers are equal the wording changes from "3 of the 12 units" to "all 12
        // units".
        QTest::newRow("no unit scored")
            << TranslationErrorType::unchecked(12, 12) << u"Quality Not Checked"_s
            << u"The quality check failed for all 12 units this run translated: OpenAI gave them no score. "
               u"Their translations are kept; read them in the review before you export."_s
            << u"sparkle.magnifyingglass"_s << false << false;
        // The first number alone decides between "it" with "Its translation is" and "them" with
        // "Their translations are": 1 of 5 is singular although the run had five units.
        QTest::newRow("one of many")
            << TranslationErrorType::unchecked(1, 5) << u"Quality Not Checked"_s
            << u"The quality check failed for 1 of the 5 units this run translated: OpenAI gave it no score. "
               u"Its translation is kept; read it in the review before you export."_s
            << u"sparkle.magnifyingglass"_s << false << false;
        // Here 1 equals 1, which would also fit the "all" wording. The single unit has to win,
        // giving "the unit" without any number.
        QTest::newRow("the run's one unit")
            << TranslationErrorType::unchecked(1, 1) << u"Quality Not Checked"_s
            << u"The quality check failed for the unit this run translated: OpenAI gave it no score. "
               u"Its translation is kept; read it in the review before you export."_s
            << u"sparkle.magnifyingglass"_s << false << false;
    }

    void presentation()
    {
        QFETCH(TranslationErrorType, error);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, icon);
        QFETCH(bool, settings);
        QFETCH(bool, retry);
        // The accessors are compared one at a time, so a failure names the part that differs.
        QCOMPARE(error.title(), title);
        QCOMPARE(error.message(), message);
        QCOMPARE(error.iconName(), icon);
        QCOMPARE(error.showSettingsButton(), settings);
        QCOMPARE(error.showRetryButton(), retry);
    }

    void equality()
    {
        QCOMPARE(TranslationErrorType::unknown(u"a"_s), TranslationErrorType::unknown(u"a"_s));
        // Two unknown errors are equal only if their texts are too, which the whole-value
        // comparisons in the other tests depend on.
        QVERIFY(TranslationErrorType::unknown(u"a"_s) != TranslationErrorType::unknown(u"b"_s));
        QVERIFY(TranslationErrorType(Kind::apiKey) != TranslationErrorType(Kind::rateLimited));
        QVERIFY(TranslationErrorType::unknown({}) != TranslationErrorType(Kind::serverError));
    }

    // The link's own texts say what happened to the translation service.
    void lostServiceIsNamed()
    {
        using ServiceLink::ServiceLinkError;
        // The third argument is the reason, and it ends up after the colon in the message.
        const ServiceLinkError unavailable(ServiceLinkError::Case::serviceUnavailable,
                                           u"com.quelvorn.app.Parlvane"_s, u"No such file or directory"_s);
        QCOMPARE(TranslationErrorType::classify(unavailable).message(),
                 u"The translation service could not start: No such file or directory"_s);
        // No reason is given this time, and only the beginning of the message is compared, which
        // leaves the rest of the wording free.
        const ServiceLinkError interrupted(ServiceLinkError::Case::connectionInterrupted,
                                           u"com.quelvorn.app.Parlvane"_s);
        QVERIFY(TranslationErrorType::classify(interrupted)
                    .message()
                    .startsWith(u"The translation service stopped before it answered"_s));
    }

    // What a failed job says to its user: the service's faults as what became of its helper, a
    // worker's message without the service's prefix, anything else as it describes itself; no
    // output of the worker and no key.
    void whatHappenedIsInTheUsersWords_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        const QString service = u"Parlvane.PythonHelperError"_s;
        // Codes 1, 0 and 3 of the service each yield a fixed sentence, so nothing of the original
        // text, such as the signal number or the batch details here, reaches the user.
        QTest::newRow("worker killed")
            << service << 1
            << u"Python I/O error: Python worker crashed (killed by signal 9): [Job] 6 units en-US->de, batch 4"_s
            << u"The translation helper stopped unexpectedly"_s;
        QTest::newRow("no worker") << service << 0 << u"Python launch failed: Python not found"_s
                                   << u"The translation helper could not be started"_s;
        QTest::newRow("not a reply") << service << 3 << u"The worker wrote a line that is not a reply: {"_s
                                     << u"The translation helper gave an answer that could not be read"_s;
        // Code 8 is a connection error to classify(), but whatHappened() keeps the worker's own
        // sentence and only takes off the "Python helper error: " prefix.
        QTest::newRow("silent address")
            << service << 8 << u"Python helper error: The model did not answer within 120 seconds"_s
            << u"The model did not answer within 120 seconds"_s;
        // Two steps act on one text: the prefix is removed and the key is masked, leaving "No unit
        // could be translated: sk-***".
        QTest::newRow("worker's message with a key")
            << service << 2 << u"Python helper error: No unit could be translated: sk-abcdefghijklmnop1234"_s
            << u"No unit could be translated: sk-***"_s;
        // Outside the service's domain the text is passed on as it stands, whatever the code.
        QTest::newRow("another domain") << u"ServiceLink"_s << 4097 << u"The translation service stopped."_s
                                        << u"The translation service stopped."_s;
    }

    void whatHappenedIsInTheUsersWords()
    {
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TranslationErrorType::whatHappened(std::make_exception_ptr(LirnError(domain, code, text))),
                 expected);
    }

    void combinedShowsEachClassOnceMostSeriousFirst_data()
    {
        QTest::addColumn<QList<TranslationErrorType>>("errors");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");

        // These three values are reused across the rows. Repeating them in a list is what tests
        // that duplicates are dropped.
        const TranslationErrorType timeOut = TranslationErrorType::unknown(u"The model did not answer"_s);
        const TranslationErrorType key(Kind::apiKey);
        const TranslationErrorType slow(Kind::rateLimited);
        const QString keyMessage = key.message();
        // An empty list gives no combined error at all. The kind and message cells only fill the
        // row, as the test returns before reading them.
        QTest::newRow("nothing failed") << QList<TranslationErrorType>() << Kind::unknown << QString();
        QTest::newRow("one class") << QList{slow, slow} << Kind::rateLimited << slow.message();
        // The leading error contributes its bare message, because its title is already that of the
        // combined error. Those after it follow a blank line, each as "title: message".
        QTest::newRow("a rejected key before a time-out")
            << QList{timeOut, key, timeOut} << Kind::apiKey
            << keyMessage + u"\n\nTranslation Error: The model did not answer"_s;
        // Input order does not decide between classes: the rate limit comes first in the list but
        // last in the result, after the key error and the unknown one.
        QTest::newRow("three classes")
            << QList{slow, timeOut, key, slow} << Kind::apiKey
            << keyMessage + u"\n\nTranslation Error: The model did not answer\n\nRate Limit Reached: "_s +
                   slow.message();
        // Unknown errors with different texts are kept apart, in the order they were given, and a
        // repeated text is dropped. Four inputs therefore give three paragraphs.
        QTest::newRow("unknown first, each text once")
            << QList{slow, timeOut, TranslationErrorType::unknown(u"\u201Ca.txt\u201D was not translated"_s),
                     timeOut}
            << Kind::unknown
            << u"The model did not answer\n\nTranslation Error: \u201Ca.txt\u201D was not translated\n\n"
               u"Rate Limit Reached: "_s +
                   slow.message();
    }

    void combinedShowsEachClassOnceMostSeriousFirst()
    {
        QFETCH(QList<TranslationErrorType>, errors);
        QFETCH(Kind, kind);
        QFETCH(QString, message);
        const auto combined = TranslationErrorType::combined(errors);
        // The optional is empty exactly when the list is, and this must hold before the
        // dereferences below.
        QCOMPARE(combined.has_value(), !errors.isEmpty());
        if (!combined)
            return;
        QCOMPARE(combined->kind(), kind);
        QCOMPARE(combined->message(), message);
        // Its buttons are those of the first class.
        QCOMPARE(combined->showSettingsButton(), TranslationErrorType(kind).showSettingsButton());
    }

    void classifiesThrownErrors()
    {
        const LirnError rateLimited(u"Parlvane.PythonHelperError"_s, 6, u"OpenAI rate limit reached"_s);
        QCOMPARE(TranslationErrorType::classify(std::make_exception_ptr(rateLimited)).kind(),
                 Kind::rateLimited);
        // A null exception pointer holds nothing to rethrow, and std::rethrow_exception must not
        // be given one, so it has to come back as an unknown error with empty text.
        QCOMPARE(TranslationErrorType::classify(std::exception_ptr()), TranslationErrorType::unknown({}));

        const LirnError withKey(u"Parlvane"_s, 2, u"bad key sk-1234567890abcdefXYZ"_s);
        const QString printed = TranslationErrorType::printedForm(withKey);
        // The printed form is the domain, the code and the quoted description, with the key masked
        // here as well.
        QCOMPARE(printed, u"Error Domain=Parlvane Code=2 \"bad key sk-***\""_s);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTranslationErrorType)
#include "tst_TranslationErrorType.moc"
