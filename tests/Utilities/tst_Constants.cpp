/*
 * Checks that the constant enums give their fixed texts and convert to and from their raw values
 * and JSON, and that the error types and the picker callback report the right message or outcome.
 * Two tests go through the list of all values by index beside a list of literals, so order counts
 * there as well as spelling. The test functions share no state, so they can run alone or in any
 * order.
 */
#include "Drellin/Utilities/Constants.h"
#include "Drellin/Utilities/GoogleError.h"
#include "Drellin/Utilities/GooglePickerCallback.h"
#include "Drellin/Utilities/LLMModel.h"
#include "Drellin/Utilities/OAuthError.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Constants;

// Lets a data table carry an optional type: addColumn() and QFETCH move their values by meta type,
// and an empty optional stands for no match.
Q_DECLARE_METATYPE(std::optional<Constants::TextMimeType>)

class TestConstants : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textMimeTypeFromExtension_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<std::optional<TextMimeType>>("expected");
        QTest::newRow("txt") << u"txt"_s << std::optional(TextMimeType::plain);
        QTest::newRow("Txt") << u"Txt"_s << std::optional(TextMimeType::plain);
        QTest::newRow("MD") << u"MD"_s << std::optional(TextMimeType::markdown);
        QTest::newRow("Markdown") << u"Markdown"_s << std::optional(TextMimeType::markdown);
        QTest::newRow("XCStrings") << u"XCStrings"_s << std::optional(TextMimeType::xcstrings);
        // The extension is expected without its dot, in whatever case; a dot is not stripped, and
        // a MIME word such as "text" is no extension either.
        QTest::newRow(".md") << u".md"_s << std::optional<TextMimeType>();
        QTest::newRow("text") << u"text"_s << std::optional<TextMimeType>();
        QTest::newRow("json") << u"json"_s << std::optional<TextMimeType>();
        QTest::newRow("empty") << QString() << std::optional<TextMimeType>();
    }

    void textMimeTypeFromExtension()
    {
        QFETCH(QString, extension);
        QFETCH(std::optional<TextMimeType>, expected);
        QCOMPARE(Constants::textMimeTypeFromExtension(extension), expected);
    }

    void textMimeTypeRawValues()
    {
        const QStringList raws{u"text/plain"_s, u"text/markdown"_s, u"application/vnd.google-apps.document"_s,
                               u"text/xcstrings"_s, u"application/vnd.apple.app-store-connect"_s};
        // Compared before the loop, so that a type added without a raw value here fails, and at(i)
        // stays within both lists.
        QCOMPARE(allTextMimeTypes().size(), raws.size());
        for (int i = 0; i < raws.size(); ++i) {
            QCOMPARE(rawValue(allTextMimeTypes().at(i)), raws.at(i));
            QCOMPARE(textMimeTypeFromRawValue(raws.at(i)), allTextMimeTypes().at(i));
        }
        // Raw values are matched by case, unlike the extensions above.
        QVERIFY(!textMimeTypeFromRawValue(u"text/Markdown"_s));
        QCOMPARE(rawValue(GoogleFileType::document), rawValue(TextMimeType::googleDoc));
    }

    void tokenUnitTexts()
    {
        QCOMPARE(allTokenUnits(),
                 (QList<TokenUnit>{TokenUnit::sentence, TokenUnit::paragraph, TokenUnit::document}));
        QCOMPARE(label(TokenUnit::paragraph), u"Paragraph"_s);
        QCOMPARE(description(TokenUnit::document), u"document"_s);
        QCOMPARE(details(TokenUnit::document), u"Translate entire document at once"_s);
        QCOMPARE(icon(TokenUnit::sentence), u"\U0001F4DD"_s);
        QVERIFY(recommended(TokenUnit::sentence));
        QVERIFY(!recommended(TokenUnit::paragraph) && !recommended(TokenUnit::document));
        // 0 and 4 lie just outside the raw values, with paragraph at 2 and document at 3, and give
        // an empty optional.
        QVERIFY(!tokenUnitFromRawValue(0) && !tokenUnitFromRawValue(4));
        QCOMPARE(JSONCoding::decodeValue<TokenUnit>(QJsonValue(2)), TokenUnit::paragraph);
        QCOMPARE(JSONCoding::encodeValue(TokenUnit::document), QJsonValue(3));
    }

    void toneAndDomainTexts()
    {
        QCOMPARE(label(Tone::friendly), u"Casual"_s);
        // The label and the raw value differ for this tone, so the displayed word "casual" must
        // not be accepted as a raw value.
        QCOMPARE(rawValue(Tone::friendly), u"friendly"_s);
        QVERIFY(!toneFromRawValue(u"casual"_s));
        // The scales sign is followed by U+FE0F, which asks for the emoji form; without it the
        // text would compare as different.
        QCOMPARE(icon(Tone::neutral), u"\u2696\uFE0F"_s);
        QCOMPARE(description(Tone::formal), u"Professional and authoritative"_s);

        QCOMPARE(allDomains().first(), Domain::creative);
        for (Domain domain : allDomains()) {
            const QString raw = rawValue(domain);
            // A domain's label is its raw value with a capital first letter: "medical" gives
            // "Medical".
            QCOMPARE(label(domain), raw.left(1).toUpper() + raw.mid(1));
            QCOMPARE(domainFromRawValue(raw), domain);
        }
        QCOMPARE(descriptionText(Domain::medical), u"Medical and clinical terminology"_s);
        QCOMPARE(icon(Domain::medical), u"\U0001FA7A"_s);
        QCOMPARE(JSONCoding::decodeValue<Tone>(QJsonValue(u"neutral"_s)), Tone::neutral);
    }

    void wizardSteps()
    {
        const QStringList titles{u"Select Files"_s, u"Choose Languages"_s, u"Translating"_s, u"Review"_s,
                                 u"Export"_s};
        const QStringList raws{u"upload"_s, u"languages"_s, u"translating"_s, u"review"_s, u"export"_s};
        for (int i = 0; i < raws.size(); ++i) {
            const WizardStep step = allWizardSteps().at(i);
            QCOMPARE(rawValue(step), raws.at(i));
            QCOMPARE(title(step), titles.at(i));
            QCOMPARE(wizardStepFromRawValue(raws.at(i)), step);
        }
        QCOMPARE(description(WizardStep::translating), u"Processing your translations..."_s);
        // The order does not turn on which of these two steps is passed in; for exportStep, too,
        // the third entry is translating.
        QCOMPARE(displayOrder(WizardStep::review), displayOrder(WizardStep::upload));
        QCOMPARE(displayOrder(WizardStep::exportStep).at(2), WizardStep::translating);
        QCOMPARE(label(ViewMode::detailed), u"Detailed"_s);
    }

    void modelIdentifiers()
    {
        QCOMPARE(LLMModel::rawValue(LLMModel::GPT::gpt5_4Mini), u"gpt-5.4-mini"_s);
        QCOMPARE(LLMModel::gptFromRawValue(u"gpt-5.4-nano"_s), LLMModel::GPT::gpt5_4Nano);
        QVERIFY(!LLMModel::gptFromRawValue(u"GPT-5.4"_s));
    }

    void googleErrorTexts()
    {
        using Kind = GoogleError::Kind;
        QCOMPARE(GoogleError(Kind::apiRequestFailed, u"Not Found"_s, 404).errorDescription(),
                 u"Google API request failed with status 404: Not Found"_s);
        // With no message the colon goes too, so the text ends at the status number.
        QCOMPARE(GoogleError(Kind::apiRequestFailed, std::nullopt, 500).errorDescription(),
                 u"Google API request failed with status 500"_s);
        QCOMPARE(GoogleError(Kind::filePickerFailed).errorDescription(), u"File picker failed"_s);
        QCOMPARE(GoogleError(Kind::networkError, u"offline"_s).errorDescription(),
                 u"Network error: offline"_s);
        QCOMPARE(GoogleError(Kind::notAuthenticated).errorDescription(),
                 u"Not authenticated with Google. Please authorize first."_s);
    }

    void oauthErrorEquality()
    {
        using Kind = OAuthError::Kind;
        const OAuthError a(Kind::authorizationFailed, u"denied"_s);
        QCOMPARE(a.errorDescription(), u"Authorization failed: denied"_s);
        // Equality takes in both the kind and the message: a missing message differs from
        // "denied", and so does the same message under another kind.
        QVERIFY(a == OAuthError(Kind::authorizationFailed, u"denied"_s));
        QVERIFY(!(a == OAuthError(Kind::authorizationFailed)));
        QVERIFY(!(a == OAuthError(Kind::tokenRefreshFailed, u"denied"_s)));
        QCOMPARE(OAuthError(Kind::callbackTimeout).errorDescription(),
                 u"Callback timeout - no response received"_s);

        // Two failed states built apart are equal when the errors inside them are equal.
        const AuthState timedOut = AuthState::failed(OAuthError(Kind::callbackTimeout));
        QVERIFY(timedOut == AuthState::failed(OAuthError(Kind::callbackTimeout)));
        QVERIFY(!timedOut.isAuthenticated());
        QVERIFY(AuthState{AuthState::Kind::authenticated}.isAuthenticated());
    }

    void pickerCallback()
    {
        // access_denied counts as a cancellation and not as a success, even though the list is
        // filled.
        const GooglePickerCallback denied{{u"a"_s, u"b"_s}, std::nullopt, std::nullopt, u"access_denied"_s};
        QVERIFY(denied.isCancelled() && !denied.isSuccess());
        // Another error is neither a cancellation nor a success, so a caller has to tell three
        // outcomes apart.
        const GooglePickerCallback failed{{u"a"_s}, std::nullopt, std::nullopt, u"server_error"_s};
        QVERIFY(!failed.isCancelled() && !failed.isSuccess());
        // The absence of an error is not enough for success: the first list has to hold something,
        // as in the next line.
        QVERIFY(!GooglePickerCallback{}.isSuccess());
        QVERIFY(GooglePickerCallback{{u"a"_s}}.isSuccess());
    }
};

// Makes a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestConstants)
#include "tst_Constants.moc"
