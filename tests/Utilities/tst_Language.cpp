/*
 * Holds the language catalogue against a table written out here, and tests the two ways to turn a
 * code into a language. catalogueRows() takes a row by its position and compares the entry of
 * allLanguages() at the same position, so the table must keep that list's order.
 * languageFromRawValue() accepts the exact spelling only, and JSON follows it; languageFromCode()
 * forgives case, separators and unknown regions.
 */
#include "Drellin/Utilities/Language.h"

#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;

Q_DECLARE_METATYPE(std::optional<Language>)

namespace {

// The catalogue as published: raw value, English name, App Store Connect locale (empty when it
// is the raw value) and the region whose flag the language shows.
struct CatalogueRow
{
    const char *raw;
    const char *name;
    // Empty and not null, since catalogueRows() reads its first character to choose between this
    // and raw.
    const char *appStoreLocale;
    const char *region;
};
// Sorted by English name and not by code, so Chinese (zh) comes before Croatian (hr), and Croatian
// before Czech (cs).
const CatalogueRow kCatalogue[] = {
    {"ar", "Arabic", "ar-SA", "SA"},
    {"bn", "Bangla", "", "BD"},
    {"ca", "Catalan", "", "ES"},
    {"zh-Hans", "Chinese (Simplified)", "", "CN"},
    {"zh-Hant", "Chinese (Traditional)", "", "TW"},
    {"hr", "Croatian", "", "HR"},
    {"cs", "Czech", "", "CZ"},
    {"da", "Danish", "", "DK"},
    {"nl", "Dutch", "nl-NL", "NL"},
    {"en-AU", "English (Australia)", "", "AU"},
    {"en-CA", "English (Canada)", "", "CA"},
    {"en-GB", "English (U.K.)", "", "GB"},
    {"en-US", "English (U.S.)", "", "US"},
    {"fi", "Finnish", "", "FI"},
    {"fr", "French", "fr-FR", "FR"},
    {"fr-CA", "French (Canada)", "", "CA"},
    {"de", "German", "de-DE", "DE"},
    {"el", "Greek", "", "GR"},
    {"gu", "Gujarati", "", "IN"},
    {"he", "Hebrew", "", "IL"},
    {"hi", "Hindi", "", "IN"},
    {"hu", "Hungarian", "", "HU"},
    {"id", "Indonesian", "", "ID"},
    {"it", "Italian", "", "IT"},
    {"ja", "Japanese", "", "JP"},
    {"kn", "Kannada", "", "IN"},
    {"ko", "Korean", "", "KR"},
    {"ms", "Malay", "", "MY"},
    {"ml", "Malayalam", "", "IN"},
    {"mr", "Marathi", "", "IN"},
    {"no", "Norwegian", "", "NO"},
    {"or", "Odia", "", "IN"},
    {"pl", "Polish", "", "PL"},
    {"pt-BR", "Portuguese (Brazil)", "", "BR"},
    {"pt-PT", "Portuguese (Portugal)", "", "PT"},
    {"pa", "Punjabi", "", "IN"},
    {"ro", "Romanian", "", "RO"},
    {"ru", "Russian", "", "RU"},
    {"sk", "Slovak", "", "SK"},
    {"sl", "Slovenian", "", "SI"},
    {"es-ES", "Spanish (Spain)", "", "ES"},
    {"es-MX", "Spanish (Mexico)", "", "MX"},
    {"sv", "Swedish", "", "SE"},
    {"ta", "Tamil", "", "IN"},
    {"te", "Telugu", "", "IN"},
    {"th", "Thai", "", "TH"},
    {"tr", "Turkish", "", "TR"},
    {"uk", "Ukrainian", "", "UA"},
    {"ur", "Urdu", "", "PK"},
    {"vi", "Vietnamese", "", "VN"},
};

// Builds a flag from the region's letters, which must be A to Z. 'A' maps to U+1F1E6 and the rest
// follow in order: in "GB", G is 6 further, U+1F1EC, and B is 1 further, U+1F1E7, which is the
// pair quotedDisplayTexts() expects.
QString flagOf(const char *region)
{
    QString flag;
    for (const char *c = region; *c; ++c) {
        const char32_t symbol = 0x1F1E6 + (*c - 'A');
        // The symbols lie beyond U+FFFF, so one QChar could not hold them; fromUcs4() makes two
        // UTF-16 units of each.
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogueRows_data()
    {
        QTest::addColumn<int>("position");
        for (int i = 0; i < int(std::size(kCatalogue)); ++i)
            QTest::newRow(kCatalogue[i].raw) << i;
    }

    void catalogueRows()
    {
        QFETCH(int, position);
        const CatalogueRow &row = kCatalogue[position];
        QCOMPARE(Constants::allLanguages().size(), qsizetype(std::size(kCatalogue)));
        const Language language = Constants::allLanguages().at(position);

        QCOMPARE(Constants::rawValue(language), QString::fromUtf8(row.raw));
        QCOMPARE(Constants::id(language), QString::fromUtf8(row.raw));
        QCOMPARE(Constants::name(language), QString::fromUtf8(row.name));
        const QString locale =
            *row.appStoreLocale ? QString::fromUtf8(row.appStoreLocale) : QString::fromUtf8(row.raw);
        QCOMPARE(Constants::appStoreConnectLocale(language), locale);
        QCOMPARE(Constants::flagEmoji(language), flagOf(row.region));
        // Two regional symbols at four UTF-8 bytes each.
        QCOMPARE(Constants::flagEmoji(language).toUtf8().size(), 8);
        QCOMPARE(Constants::languageFromRawValue(Constants::rawValue(language)), language);

        // One decimal at most, then M or B: "274M speakers" and "2.5M speakers" fit, "2.55M
        // speakers" does not. It is static, so the pattern is compiled once for all rows.
        static const QRegularExpression speakersForm(u"^\\d+(\\.\\d)?[MB] speakers$"_s);
        QVERIFY2(speakersForm.match(Constants::speakers(language)).hasMatch(),
                 qPrintable(Constants::speakers(language)));
        const QString tip = Constants::tip(language);
        QVERIFY(!tip.isEmpty());
        QVERIFY2(tip.size() <= 48 && !tip.endsWith(u'.'), qPrintable(tip));
    }

    void quotedDisplayTexts()
    {
        QCOMPARE(Constants::speakers(Language::ar), u"274M speakers"_s);
        QCOMPARE(Constants::speakers(Language::zhHans), u"1.1B speakers"_s);
        QCOMPARE(Constants::speakers(Language::sl), u"2.5M speakers"_s);
        QCOMPARE(Constants::tip(Language::he), u"Written from right to left"_s);
        // This tip has 48 characters, just the most that catalogueRows() allows.
        QCOMPARE(Constants::tip(Language::ta), u"One of the longest surviving classical languages"_s);
        QCOMPARE(Constants::flagEmoji(Language::enGB), u"\U0001F1EC\U0001F1E7"_s);
    }

    void rawValueIsExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Language>>("expected");
        QTest::newRow("en-US") << u"en-US"_s << std::optional(Language::enUS);
        QTest::newRow("EN-us") << u"EN-us"_s << std::optional<Language>();
        QTest::newRow("en_US") << u"en_US"_s << std::optional<Language>();
        QTest::newRow("en") << u"en"_s << std::optional<Language>();
        // The underscore is in the enumerator only, as or is an operator word in C++; the raw
        // value has none.
        QTest::newRow("or") << u"or"_s << std::optional(Language::or_);
    }

    void rawValueIsExact()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<Language>, expected);
        QCOMPARE(Constants::languageFromRawValue(text), expected);
    }

    void lenientParse_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::optional<Language>>("expected");
        // The optional parameter lets a row pass a bare Language or nullopt. The empty code gets a
        // name of its own, so its row can be told in the output.
        const auto row = [](const QString &code, std::optional<Language> expected) {
            QTest::newRow(code.isEmpty() ? "empty" : qPrintable(code)) << code << expected;
        };
        row(u"zh_CN"_s, Language::zhHans);
        row(u"ZH-TW"_s, Language::zhHant);
        row(u"zh-Hant"_s, Language::zhHant);
        row(u"zh-HK"_s, Language::zhHant);
        // Of the Chinese codes here, zh-TW, zh-Hant and zh-HK give Traditional; zh-Hant with a
        // region after it gives Simplified, as zh-SG and zh-MO do.
        row(u"zh-Hant-TW"_s, Language::zhHans);
        row(u"zh_Hant_HK"_s, Language::zhHans);
        row(u"zh-SG"_s, Language::zhHans);
        row(u"zh-MO"_s, Language::zhHans);
        row(u"en"_s, Language::enUS);
        row(u"EN_us"_s, Language::enUS);
        // A region the catalogue does not have falls back to one entry for the language: en-NZ to
        // en-US, es-419 to es-ES, pt-AO to pt-PT.
        row(u"en-NZ"_s, Language::enUS);
        row(u"en_GB"_s, Language::enGB);
        row(u"es-419"_s, Language::esES);
        row(u"es_MX"_s, Language::esMX);
        row(u"pt-AO"_s, Language::ptPT);
        row(u"pt_BR"_s, Language::ptBR);
        row(u"fr-FR"_s, Language::fr);
        row(u"fr-CA"_s, Language::frCA);
        // Other codes for a listed language are known too: nb and nn for Norwegian, and the older
        // iw and in for Hebrew and Indonesian.
        row(u"NB-no"_s, Language::no);
        row(u"nn"_s, Language::no);
        row(u"iw"_s, Language::he);
        row(u"in"_s, Language::id);
        row(u"ca-ES"_s, Language::ca);
        row(u"de-AT"_s, Language::de);
        row(u"or-IN"_s, Language::or_);
        // Empty parts around separators are passed over; a code of separators alone gives nothing.
        row(u"-en"_s, Language::enUS);
        row(u"en--us"_s, Language::enUS);
        // A space is not a separator and is not trimmed.
        row(u" en"_s, std::nullopt);
        row(QString(), std::nullopt);
        row(u"--"_s, std::nullopt);
        row(u"sr"_s, std::nullopt);
        // The language part is compared whole: fil must not be taken for fi, Finnish.
        row(u"fil"_s, std::nullopt);
    }

    void lenientParse()
    {
        QFETCH(QString, code);
        QFETCH(std::optional<Language>, expected);
        QCOMPARE(Constants::languageFromCode(code), expected);
    }

    void catalogueOrder()
    {
        const QList<Language> &all = Constants::allLanguages();
        QCOMPARE(all.first(), Language::ar);
        QCOMPARE(all.last(), Language::vi);
        QCOMPARE(all.at(40), Language::esES);
        QCOMPARE(all.at(41), Language::esMX);
    }

    void jsonIsTheRawValue()
    {
        QCOMPARE(JSONCoding::encodeValue(Language::zhHant), QJsonValue(u"zh-Hant"_s));
        QCOMPARE(JSONCoding::decodeValue<Language>(QJsonValue(u"en-US"_s)), Language::enUS);
        try {
            // JSON goes by the exact raw value, so en-us is refused here although lenientParse()
            // expects EN_us to be read as en-US.
            JSONCoding::decodeValue<Language>(QJsonValue(u"en-us"_s));
            QFAIL("a lower-case tag must not decode");
        } catch (const JSONDecodingError &error) {
            QCOMPARE(error.kind(), JSONDecodingError::Kind::DataCorrupted);
        }
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_Language.moc"
