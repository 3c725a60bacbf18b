#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"
#include "Drellin/ViewModels/XLIFFUnitContext.h"
#include "JSONFormatsTestSupport.h"

#include <QSet>

using namespace JSONFormatsTestSupport;
using Constants::Language;

namespace {

const QString kStrings = QStringLiteral("strings");
const QString kLocalizations = QStringLiteral("localizations");
const QString kStringUnit = QStringLiteral("stringUnit");
const QString kVariations = QStringLiteral("variations");
const QString kSubstitutions = QStringLiteral("substitutions");
const QString kPlural = QStringLiteral("plural");

// A catalogue shaped like a published app's with many languages: Polish and Ukrainian with four
// plural forms (also in substitutions), a device case with plural forms inside, placeholders that
// wait for review, a Polish template with substitution names of its own, Spanish under "es",
// Norwegian under "nb" and "nn", and keys holding characters XML cannot carry.
const QString kFixture = QStringLiteral("catalogues/multilingual-en.xcstrings");

QJsonObject localizationIn(const QJsonObject &catalogue, const QString &key, const QString &code)
{
    return catalogue.value(kStrings)
        .toObject()
        .value(key)
        .toObject()
        .value(kLocalizations)
        .toObject()
        .value(code)
        .toObject();
}

// Every string unit of a localization by its path of member names, and whether it is translated.
void collectStringUnits(const QJsonObject &object, const QString &path, QHash<QString, QJsonObject> &units)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it->isObject())
            continue;
        const QString at = path + u'/' + it.key();
        if (it.key() == kStringUnit)
            units.insert(at, it->toObject());
        else
            collectStringUnits(it->toObject(), at, units);
    }
}

QStringList pluralCasesOf(const QJsonObject &holder)
{
    return holder.value(kVariations).toObject().value(kPlural).toObject().keys();
}

QSet<QString> localizationCodes(const QJsonObject &catalogue)
{
    QSet<QString> codes;
    for (const QJsonValue &entry : catalogue.value(kStrings).toObject()) {
        for (const QString &code : entry.toObject().value(kLocalizations).toObject().keys())
            codes.insert(code);
    }
    return codes;
}

QStringList templateReferences(const QString &text)
{
    static const QRegularExpression reference(QStringLiteral("%(?:[0-9]+\\$)?#@([^@]*)@"));
    QStringList names;
    for (const QRegularExpressionMatch &match : reference.globalMatch(text))
        names.append(match.captured(1));
    return names;
}

} // namespace

// Real app catalogues carry many languages: what they hold for a target comes back, each target
// gets its own plural forms, and a language is found under the code the catalogue uses for it.
class TestXcStringsLanguages : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void everyTargetKeepsWhatTheCatalogueHolds_data()
    {
        QTest::addColumn<Language>("target");
        QTest::addColumn<bool>("untranslatedOnly");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("categories");

        const QList<std::tuple<Language, QString, QStringList>> targets{
            {Language::pl, "pl", {"few", "many", "one", "other"}},
            {Language::ru, "ru", {"few", "many", "one", "other"}},
            {Language::ar, "ar", {"few", "many", "one", "other", "two", "zero"}},
            {Language::ja, "ja", {"other"}},
            {Language::esES, "es", {"many", "one", "other"}},
            {Language::no, "nb", {"one", "other"}},
            {Language::de, "de", {"one", "other"}},
        };
        for (const auto &[target, code, categories] : targets) {
            for (const bool untranslatedOnly : {true, false}) {
                const QString name =
                    Constants::rawValue(target) +
                    (untranslatedOnly ? QStringLiteral(", untranslated only") : QStringLiteral(", all"));
                QTest::newRow(qPrintable(name)) << target << untranslatedOnly << code << categories;
            }
        }
    }

    void everyTargetKeepsWhatTheCatalogueHolds()
    {
        QFETCH(Language, target);
        QFETCH(bool, untranslatedOnly);
        QFETCH(QString, code);
        QFETCH(QStringList, categories);

        const QString source = copyFixture(m_dir, kFixture, QStringLiteral("Localizable.xcstrings"));
        const QString fileId =
            QStringLiteral("ML-") + Constants::rawValue(target) + (untranslatedOnly ? u'u' : u'a');
        const QString output = workingFile(m_dir, fileId, target);
        QVERIFY(XcStringsXLIFFStrategy(untranslatedOnly)
                    .writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output), Language::enUS,
                                target, std::nullopt) > 0);

        // The model's part: every unit without a target gets a translation of its own.
        XLIFFDocument document(FileAccess::readAll(output));
        QStringList given;
        QList<XLIFFTranslationUnit> &units = document.files[0].body.translationUnits;
        for (qsizetype i = 0; i < units.size(); ++i) {
            if (units[i].target)
                continue;
            units[i].target = u'[' + Constants::rawValue(target) + QStringLiteral(" #") + QString::number(i) +
                              QStringLiteral("] ") + units[i].source;
            given.append(*units[i].target);
        }
        FileAccess::writeAtomically(output, document.xmlData());
        QVERIFY(!given.isEmpty());

        const QJsonObject original = parseObject(FileAccess::readAll(fixture(kFixture)));
        const QJsonObject exported =
            parseObject(XcStringsXLIFFStrategy(true).exportContents(QUrl::fromLocalFile(output)));

        // No key is added or lost, no parallel localization appears, and every other language
        // is exactly as it was.
        QCOMPARE(exported.value(kStrings).toObject().keys(), original.value(kStrings).toObject().keys());
        QCOMPARE(localizationCodes(exported), localizationCodes(original) | QSet<QString>{code});
        QCOMPARE(SortedJSONWriter::write(withoutLanguage(exported, code)),
                 SortedJSONWriter::write(withoutLanguage(original, code)));

        const QJsonObject originalStrings = original.value(kStrings).toObject();
        QSet<QString> written;
        for (auto entry = originalStrings.begin(); entry != originalStrings.end(); ++entry) {
            const QString &key = entry.key();
            const QJsonObject before = localizationIn(original, key, code);
            const QJsonObject after = localizationIn(exported, key, code);
            QHash<QString, QJsonObject> unitsBefore;
            QHash<QString, QJsonObject> unitsAfter;
            collectStringUnits(before, {}, unitsBefore);
            collectStringUnits(after, {}, unitsAfter);
            for (const QJsonObject &unit : std::as_const(unitsAfter))
                written.insert(unit.value(QStringLiteral("value")).toString());

            // What the catalogue holds stays: translated texts unchanged when they are kept,
            // every case and nested variation in any scope.
            for (auto it = unitsBefore.cbegin(); it != unitsBefore.cend(); ++it) {
                QVERIFY2(unitsAfter.contains(it.key()), qPrintable(key + it.key()));
                if (untranslatedOnly &&
                    it->value(QStringLiteral("state")).toString() == QStringLiteral("translated"))
                    QVERIFY2(unitsAfter.value(it.key()) == *it, qPrintable(key + it.key()));
            }

            // Each plural variation carries the target language's categories.
            const QJsonObject sourceLocalization = localizationIn(original, key, QStringLiteral("en"));
            if (!pluralCasesOf(sourceLocalization).isEmpty()) {
                for (const QString &category : std::as_const(categories))
                    QVERIFY2(pluralCasesOf(after).contains(category), qPrintable(key + u' ' + category));
            }
            // Every template names only substitutions the localization has, each with the
            // target's categories.
            if (sourceLocalization.contains(kSubstitutions)) {
                const QString templateText = after.value(kStringUnit).toObject().value("value").toString();
                const QStringList names = templateReferences(templateText);
                QVERIFY2(!names.isEmpty(), qPrintable(key));
                // A kept template's cases go under its own names, not beside them.
                for (const QString &name : after.value(kSubstitutions).toObject().keys())
                    QVERIFY2(names.contains(name) || before.value(kSubstitutions).toObject().contains(name),
                             qPrintable(key + u' ' + name));
                for (const QString &name : names) {
                    const QJsonObject substitution =
                        after.value(kSubstitutions).toObject().value(name).toObject();
                    QVERIFY2(!substitution.isEmpty(), qPrintable(key + u' ' + name));
                    for (const QString &category : std::as_const(categories))
                        QVERIFY2(pluralCasesOf(substitution).contains(category),
                                 qPrintable(key + u' ' + name + u' ' + category));
                }
            }
        }
        // Every translation the working file brought is in the catalogue.
        for (const QString &text : std::as_const(given))
            QVERIFY2(written.contains(text), qPrintable(text));
    }

    // The catalogue's own source language is not taken for a target of the same language when
    // the file is translated from another variant: its texts stay as they are.
    void theCataloguesSourceIsNoTarget()
    {
        const QString source = copyFixture(m_dir, kFixture, QStringLiteral("Variant.xcstrings"));
        const QString output = workingFile(m_dir, QStringLiteral("VARIANT"), Language::enUS);
        QVERIFY(XcStringsXLIFFStrategy(true).writeXLIFF(QUrl::fromLocalFile(source),
                                                        QUrl::fromLocalFile(output), Language::enGB,
                                                        Language::enUS, std::nullopt) > 0);
        setTargetsToSources(output);
        const QJsonObject exported =
            parseObject(XcStringsXLIFFStrategy(true).exportContents(QUrl::fromLocalFile(output)));
        const QJsonObject original = parseObject(FileAccess::readAll(fixture(kFixture)));
        QCOMPARE(SortedJSONWriter::write(withoutLanguage(exported, QStringLiteral("en-US"))),
                 SortedJSONWriter::write(original));
        QVERIFY(localizationCodes(exported).contains(QStringLiteral("en-US")));
    }

    // A form the source language lacks is translated from its "other" text, with a note that
    // names the form and the numbers it is for.
    void aFormTheSourceLacksCarriesItsNumbers()
    {
        const QString source = copyFixture(m_dir, kFixture, QStringLiteral("Forms.xcstrings"));
        const QString output = workingFile(m_dir, QStringLiteral("FORMS"), Language::pl);
        QVERIFY(XcStringsXLIFFStrategy(true).writeXLIFF(QUrl::fromLocalFile(source),
                                                        QUrl::fromLocalFile(output), Language::enUS,
                                                        Language::pl, std::nullopt) > 0);
        QHash<QString, XLIFFTranslationUnit> units;
        for (const XLIFFTranslationUnit &unit : readWorkingFile(output).body.translationUnits)
            units.insert(unit.id, unit);

        const XLIFFTranslationUnit few = units.value(QStringLiteral("%lld comments::plural.few"));
        QCOMPARE(few.source, QStringLiteral("%lld comments"));
        QCOMPARE(few.target, std::nullopt); // a placeholder waiting for review is translated anew
        QCOMPARE(few.note,
                 std::optional<QString>(QStringLiteral(
                     "Variation: plural form 'few'. Key: %lld comments. The source has no 'few' form; its "
                     "'other' form is given. Write the Polish plural form 'few', used for numbers such as "
                     "2, 3, 4, 22.")));
        // The review shows the form by its name.
        QCOMPARE(
            XLIFFUnitContext(nullptr, Language::pl, 0, 0, few.source, QString(), few.id).variationLabel(),
            std::optional<QString>(QStringLiteral("Plural: Few")));
        QCOMPARE(units.value(QStringLiteral("%lld comments::plural.one")).target,
                 std::optional<QString>(QStringLiteral("%lld komentarz")));
        QVERIFY(!units.contains(QStringLiteral("Unread: %lld::plural.zero")));

        // The kept Polish template brings its own substitution names.
        QCOMPARE(units.value(QStringLiteral("%#@arg1@ in %#@arg2@::sub._template")).target,
                 std::optional<QString>(QStringLiteral("%#@count_posts@ w %#@count_threads@")));
        QCOMPARE(units.value(QStringLiteral("%#@arg1@ in %#@arg2@::sub.count_threads.plural.few")).target,
                 std::optional<QString>(QStringLiteral("%arg wątkach")));
        QCOMPARE(units.value(QStringLiteral("%#@arg1@ in %#@arg2@::sub.count_threads.plural.few")).source,
                 QStringLiteral("%arg threads"));
        QVERIFY(!units.contains(QStringLiteral("%#@arg1@ in %#@arg2@::sub.arg2.plural.few")));

        // A key with a character XML cannot carry has an id that reads back as written.
        QCOMPARE(units.value(QStringLiteral("Column\\u0001Header")).target,
                 std::optional<QString>(QStringLiteral("Nagłówekkolumny")));
        QVERIFY(units.contains(QStringLiteral("Odd\\uFFFEKey")));
    }
};

QTEST_GUILESS_MAIN(TestXcStringsLanguages)
#include "tst_XcStringsLanguages.moc"
