#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"
#include "JSONFormatsTestSupport.h"

#include <QJsonArray>
#include <QLibraryInfo>
#include <QProcess>

using namespace JSONFormatsTestSupport;
using Constants::Language;

namespace {

namespace Member = XcStringsCatalogue::Member;

// The known translation every unit is given: the source with the target's code in front, so that
// format specifiers and line breaks must come through where they stand.
QString translationOf(const QString &source, Language target)
{
    return u'[' + Constants::rawValue(target) + QStringLiteral("] ") + source;
}

QJsonObject translatedCase(const QJsonObject &sourceCase, Language target)
{
    return QJsonObject{
        {Member::stringUnit,
         QJsonObject{
             {QStringLiteral("state"), QStringLiteral("translated")},
             {Member::value,
              translationOf(sourceCase.value(Member::stringUnit).toObject().value(Member::value).toString(),
                            target)}}}};
}

// A plural variation gets the target language's categories and the source's explicit zero; a
// category the source lacks is translated from the source's "other" text.
QJsonObject translatedVariations(const QJsonObject &variations, Language target,
                                 const QStringList &pluralCategories)
{
    QJsonObject result;
    for (auto type = variations.begin(); type != variations.end(); ++type) {
        QJsonObject cases;
        const QJsonObject sourceCases = type->toObject();
        if (type.key() == QStringLiteral("plural")) {
            QStringList categories = pluralCategories;
            if (sourceCases.contains(QStringLiteral("zero")) && !categories.contains(QStringLiteral("zero")))
                categories.append(QStringLiteral("zero"));
            for (const QString &category : std::as_const(categories))
                cases.insert(category,
                             translatedCase(sourceCases.value(category).isObject()
                                                ? sourceCases.value(category).toObject()
                                                : sourceCases.value(QStringLiteral("other")).toObject(),
                                            target));
        } else {
            for (auto it = sourceCases.begin(); it != sourceCases.end(); ++it)
                cases.insert(it.key(), translatedCase(it->toObject(), target));
        }
        result.insert(type.key(), cases);
    }
    return result;
}

// The target localization that mirrors a source localization: the same variations, cases (plural
// cases by the target's categories) and substitutions (with their argument numbers and format
// specifiers), every text translated.
QJsonObject mirroredLocalization(const QJsonObject &source, Language target,
                                 const QStringList &pluralCategories)
{
    if (!source.contains(Member::variations) && !source.contains(Member::substitutions))
        return translatedCase(source, target);
    QJsonObject result;
    if (source.contains(Member::variations))
        result.insert(Member::variations, translatedVariations(source.value(Member::variations).toObject(),
                                                               target, pluralCategories));
    if (source.contains(Member::substitutions)) {
        result.insert(Member::stringUnit, translatedCase(source, target).value(Member::stringUnit));
        QJsonObject substitutions = source.value(Member::substitutions).toObject();
        for (auto it = substitutions.begin(); it != substitutions.end(); ++it) {
            QJsonObject substitution = it->toObject();
            substitution.insert(Member::variations,
                                translatedVariations(substitution.value(Member::variations).toObject(),
                                                     target, pluralCategories));
            *it = substitution;
        }
        result.insert(Member::substitutions, substitutions);
    }
    return result;
}

QStringList unitIds(const QString &workingFile)
{
    QStringList ids;
    for (const XLIFFTranslationUnit &unit : readWorkingFile(workingFile).body.translationUnits)
        ids.append(unit.id);
    return ids;
}

// What a program wrote to its standard output; nothing when it could not start, crashed or exited
// with a failure (judged by its exit code: a program may succeed silently).
std::optional<QByteArray> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// The ids of the messages of a Qt translation source written by lconvert. lconvert writes a
// message's id attribute exactly as it holds it, without escaping quotes, ampersands, line breaks
// or tabs, and writes no id attribute for an empty id; each message's <source> line follows its
// start tag. So an id runs from `id="` to the `">` that ends its line before the <source> line.
// (lconvert also drops a message whose id it has already seen; the fixtures' ids are unique.)
QStringList lconvertMessageIds(const QString &ts)
{
    static const QString start = QStringLiteral("\n    <message");
    static const QString idEnd = QStringLiteral("\">\n        <source>");
    QStringList ids;
    for (qsizetype at = ts.indexOf(start); at >= 0; at = ts.indexOf(start, at + 1)) {
        const qsizetype afterName = at + start.size();
        if (ts.mid(afterName, 1) == u">") {
            ids.append(QString());
        } else if (ts.mid(afterName, 5) == QStringLiteral(" id=\"")) {
            const qsizetype end = ts.indexOf(idEnd, afterName + 5);
            ids.append(end < 0 ? QStringLiteral("<unterminated id>")
                               : ts.mid(afterName + 5, end - afterName - 5));
        }
    }
    return ids;
}

} // namespace

// String catalogues shaped like the ones real apps ship survive conversion, translation and
// export: every key comes back, other languages are untouched, and the target mirrors the source.
class TestXcStringsRoundTrip : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Converts the row's fixture for its target, gives every unit its known translation and returns
    // the working file.
    QString translatedWorkingFile()
    {
        QFETCH(QString, fixtureName);
        QFETCH(Language, target);
        QFETCH(bool, untranslatedOnly);
        const QString source = copyFixture(m_dir, fixtureName, QFileInfo(fixtureName).fileName());
        const QString fileId = QFileInfo(fixtureName).completeBaseName() + u'-' + QTest::currentDataTag();
        const QString output = workingFile(m_dir, fileId, target);
        const int written = XcStringsXLIFFStrategy(untranslatedOnly)
                                .writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output),
                                            Language::enUS, target, std::nullopt);
        if (written <= 0)
            qFatal("no units written for %s", qPrintable(fixtureName));

        XLIFFDocument document(FileAccess::readAll(output));
        for (XLIFFTranslationUnit &unit : document.files[0].body.translationUnits)
            unit.target = translationOf(unit.source, target);
        FileAccess::writeAtomically(output, document.xmlData());
        return output;
    }

private Q_SLOTS:
    void catalogues_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<Language>("target");
        QTest::addColumn<bool>("untranslatedOnly");
        QTest::addColumn<QStringList>("expectedIds");
        QTest::addColumn<QStringList>("pluralCategories");

        const QStringList appIds{
            "%#@total.strings@ in %#@files@::sub._template",
            "%#@total.strings@ in %#@files@::sub.files.plural.one",
            "%#@total.strings@ in %#@files@::sub.files.plural.other",
            "%#@total.strings@ in %#@files@::sub.files.plural.zero",
            "%#@total.strings@ in %#@files@::sub.total.strings.plural.one",
            "%#@total.strings@ in %#@files@::sub.total.strings.plural.other",
            "%lld errors::plural.one",
            "%lld errors::plural.other",
            "%lld photos::plural.one",
            "%lld photos::plural.other",
            "10\u00a0km away",
            "Cancel",
            "Click to continue::device.ipad",
            "Click to continue::device.iphone",
            "Click to continue::device.mac",
            "Click to continue::device.other",
            "Couldn\u2019t save your changes.\nPlease try again.",
            "Delete",
            "Error::plural.one",
            "Name:\t%1$@ (%2$lld%%)",
            "Settings::sub.title",
            "Tap \"Done\" when you're finished.\n\n\u2013 The team",
            "toast.posting.title",
            "\U0001F389 Welcome back, %@!",
        };
        const QStringList widgetIds{
            "%1$@ shared %2$lld items with you::sub._template",
            "%1$@ shared %2$lld items with you::sub.items.plural.one",
            "%1$@ shared %2$lld items with you::sub.items.plural.other",
            "A::B",
            "Last updated %@",
            "Open \u201C%@\u201D?::device.applewatch",
            "Open \u201C%@\u201D?::device.iphone",
            "Open \u201C%@\u201D?::device.mac",
            "Plan::device.mac",
            "Your streak: %lld days::plural.few",
            "Your streak: %lld days::plural.one",
            "Your streak: %lld days::plural.other",
            "Your streak: %lld days::plural.zero",
        };
        // Each target gets the plural categories of its language, not the source's, and the
        // source's explicit zero.
        const auto adapted = [](QStringList ids, const QStringList &removed, const QStringList &added) {
            for (const QString &id : removed)
                ids.removeOne(id);
            for (const QString &id : added)
                ids.insert(std::upper_bound(ids.begin(), ids.end(), id), id);
            return ids;
        };
        const QStringList appOther = adapted(appIds,
                                             {"%#@total.strings@ in %#@files@::sub.files.plural.one",
                                              "%#@total.strings@ in %#@files@::sub.total.strings.plural.one",
                                              "%lld errors::plural.one", "%lld photos::plural.one"},
                                             {});
        const QStringList widgetOneManyOther =
            adapted(widgetIds, {"Your streak: %lld days::plural.few"},
                    {"%1$@ shared %2$lld items with you::sub.items.plural.many",
                     "Your streak: %lld days::plural.many"});
        const QStringList oneOther{"one", "other"};
        const QStringList otherOnly{"other"};
        const QStringList oneManyOther{"many", "one", "other"};
        const QString app = QStringLiteral("catalogues/app-en.xcstrings");
        const QString widget = QStringLiteral("catalogues/widget-en-US.xcstrings");
        QTest::newRow("bare en, replacing German") << app << Language::de << false << appIds << oneOther;
        QTest::newRow("bare en, Japanese kept as targets")
            << app << Language::ja << true << appOther << otherOnly;
        QTest::newRow("bare en, new language") << app << Language::zhHans << true << appOther << otherOnly;
        QTest::newRow("en-US, Mexican Spanish")
            << widget << Language::esMX << true << widgetOneManyOther << oneManyOther;
        QTest::newRow("en-US, new language")
            << widget << Language::ptBR << false << widgetOneManyOther << oneManyOther;
    }

    void catalogues()
    {
        QFETCH(QString, fixtureName);
        QFETCH(Language, target);
        QFETCH(QStringList, expectedIds);
        QFETCH(QStringList, pluralCategories);

        const QString output = translatedWorkingFile();
        QCOMPARE(unitIds(output), expectedIds);
        const QByteArray exported = XcStringsXLIFFStrategy(true).exportContents(QUrl::fromLocalFile(output));
        const QJsonObject original = parseObject(FileAccess::readAll(fixture(fixtureName)));
        const QJsonObject catalogue = parseObject(exported);
        const QString code = Constants::rawValue(target);

        // Every key comes back, and everything but the target's localizations is as it was.
        QCOMPARE(SortedJSONWriter::write(withoutLanguage(catalogue, code)),
                 SortedJSONWriter::write(withoutLanguage(original, code)));

        const QString declared = original.value("sourceLanguage").toString();
        const QJsonObject strings = catalogue.value(Member::strings).toObject();
        for (auto it = strings.begin(); it != strings.end(); ++it) {
            const QJsonObject originalEntry =
                original.value(Member::strings).toObject().value(it.key()).toObject();
            const QJsonObject localizations = it->toObject().value(Member::localizations).toObject();
            // Entries not to translate, and the empty key, which names no string of the app.
            if (originalEntry.value("shouldTranslate") == QJsonValue(false) || it.key().isEmpty()) {
                QCOMPARE(it->toObject(), originalEntry);
                continue;
            }
            const QJsonValue sourceLocalization =
                originalEntry.value(Member::localizations).toObject().value(declared);
            const QJsonObject expected =
                sourceLocalization.isObject()
                    ? mirroredLocalization(sourceLocalization.toObject(), target, pluralCategories)
                    : translatedCase(
                          QJsonObject{{Member::stringUnit, QJsonObject{{Member::value, it.key()}}}}, target);
            QVERIFY2(localizations.value(code).toObject() == expected,
                     qPrintable(QStringLiteral("%1: %2").arg(
                         it.key(),
                         QString::fromUtf8(SortedJSONWriter::write(localizations.value(code).toObject())))));
        }
    }

    // Outside XLIFF tools read the same unit ids from the working files as this application.
    void workingFilesOpenInOutsideTools_data() { catalogues_data(); }

    void workingFilesOpenInOutsideTools()
    {
        QFETCH(QStringList, expectedIds);

        const QString output = translatedWorkingFile();
        QCOMPARE(unitIds(output), expectedIds);

        // Debian's toolkit is a module of Debian's own interpreter, which another python3 earlier
        // in PATH (a pyenv, a virtual environment) does not see.
        const QString python = QStringLiteral("/usr/bin/python3");
        if (!run(python, {"-c", "import translate.storage.xliff"}))
            QSKIP("translate-toolkit cannot be imported by /usr/bin/python3: install the Debian package "
                  "translate-toolkit (scripts/setup.sh does)");
        const QString lconvert = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lconvert");
        if (!run(lconvert, {"-help"}))
            QSKIP("lconvert does not run: install the Debian package qt6-l10n-tools (scripts/setup.sh does)");

        // translate-toolkit: the id (its XLIFF store puts the file's name and a \x04 in front) and
        // the target of every translatable unit.
        const std::optional<QByteArray> toolkit =
            run(python, {"-c",
                         "import json, sys\n"
                         "from translate.storage import xliff\n"
                         "store = xliff.xlifffile.parsefile(sys.argv[1])\n"
                         "print(json.dumps([[unit.getid().split('\\x04', 1)[-1], unit.target]\n"
                         "                  for unit in store.units if unit.istranslatable()]))\n",
                         output});
        QVERIFY(toolkit);
        QStringList toolkitIds;
        QStringList toolkitTargets;
        for (const QJsonValue &unit : QJsonDocument::fromJson(*toolkit).array()) {
            toolkitIds.append(unit[0].toString());
            toolkitTargets.append(unit[1].toString());
        }
        QCOMPARE(toolkitIds, expectedIds);
        QStringList targets;
        for (const XLIFFTranslationUnit &unit : readWorkingFile(output).body.translationUnits)
            targets.append(*unit.target);
        QCOMPARE(toolkitTargets, targets);

        // lconvert: the ids of the messages of the Qt translation source it makes of the file.
        const QString ts = output + QStringLiteral(".ts");
        QVERIFY(run(lconvert, {"-if", "xlf", "-i", output, "-of", "ts", "-o", ts}));
        QCOMPARE(lconvertMessageIds(QString::fromUtf8(FileAccess::readAll(ts))), expectedIds);
    }
};

QTEST_GUILESS_MAIN(TestXcStringsRoundTrip)
#include "tst_XcStringsRoundTrip.moc"
