#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"
#include "JSONFormatsTestSupport.h"

#include <QJsonArray>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>

using namespace JSONFormatsTestSupport;
using Constants::Language;

namespace {

const QString kStrings = QStringLiteral("strings");
const QString kLocalizations = QStringLiteral("localizations");
const QString kStringUnit = QStringLiteral("stringUnit");
const QString kVariations = QStringLiteral("variations");
const QString kSubstitutions = QStringLiteral("substitutions");
const QString kValue = QStringLiteral("value");

// The known translation every unit is given: the source with the target's code in front, so that
// format specifiers and line breaks must come through where they stand.
QString translationOf(const QString &source, Language target)
{
    return u'[' + Constants::rawValue(target) + QStringLiteral("] ") + source;
}

QJsonObject translatedCase(const QJsonObject &sourceCase, Language target)
{
    return QJsonObject{
        {kStringUnit,
         QJsonObject{{QStringLiteral("state"), QStringLiteral("translated")},
                     {kValue, translationOf(sourceCase.value(kStringUnit).toObject().value(kValue).toString(),
                                            target)}}}};
}

QJsonObject translatedVariations(const QJsonObject &variations, Language target)
{
    QJsonObject result;
    for (auto type = variations.begin(); type != variations.end(); ++type) {
        QJsonObject cases;
        const QJsonObject sourceCases = type->toObject();
        for (auto it = sourceCases.begin(); it != sourceCases.end(); ++it)
            cases.insert(it.key(), translatedCase(it->toObject(), target));
        result.insert(type.key(), cases);
    }
    return result;
}

// The target localization that mirrors a source localization: the same variations, cases and
// substitutions (with their argument numbers and format specifiers), every text translated.
QJsonObject mirroredLocalization(const QJsonObject &source, Language target)
{
    if (!source.contains(kVariations) && !source.contains(kSubstitutions))
        return translatedCase(source, target);
    QJsonObject result;
    if (source.contains(kVariations))
        result.insert(kVariations, translatedVariations(source.value(kVariations).toObject(), target));
    if (source.contains(kSubstitutions)) {
        result.insert(kStringUnit, translatedCase(source, target).value(kStringUnit));
        QJsonObject substitutions = source.value(kSubstitutions).toObject();
        for (auto it = substitutions.begin(); it != substitutions.end(); ++it) {
            QJsonObject substitution = it->toObject();
            substitution.insert(kVariations,
                                translatedVariations(substitution.value(kVariations).toObject(), target));
            *it = substitution;
        }
        result.insert(kSubstitutions, substitutions);
    }
    return result;
}

// The catalogue without the given language's localizations (and without a localizations member
// that only held that language).
QJsonObject withoutLanguage(QJsonObject catalogue, const QString &code)
{
    QJsonObject strings = catalogue.value(kStrings).toObject();
    for (auto it = strings.begin(); it != strings.end(); ++it) {
        QJsonObject entry = it->toObject();
        QJsonObject localizations = entry.value(kLocalizations).toObject();
        if (!localizations.contains(code))
            continue;
        localizations.remove(code);
        if (localizations.isEmpty())
            entry.remove(kLocalizations);
        else
            entry.insert(kLocalizations, localizations);
        *it = entry;
    }
    catalogue.insert(kStrings, strings);
    return catalogue;
}

QStringList unitIds(const QString &workingFile)
{
    QStringList ids;
    for (const XLIFFTranslationUnit &unit : readWorkingFile(workingFile).body.translationUnits)
        ids.append(unit.id);
    return ids;
}

QString xmlUnescaped(QString text)
{
    static const QList<std::pair<QString, QString>> entities{
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto &[entity, character] : entities)
        text.replace(entity, character);
    return text;
}

QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

// String catalogues shaped like the ones real apps ship survive conversion, translation and
// export: every key comes back, other languages are untouched, and the target mirrors the source.
class TestXcStringsRoundTrip : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Converts the fixture for the target, gives every unit its known translation and returns the
    // working file.
    QString translatedWorkingFile(const QString &fixtureName, Language target, bool untranslatedOnly)
    {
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

        const QStringList appIds{
            "",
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
        const QString app = QStringLiteral("catalogues/app-en.xcstrings");
        const QString widget = QStringLiteral("catalogues/widget-en-US.xcstrings");
        QTest::newRow("bare en, replacing German") << app << Language::de << false << appIds;
        QTest::newRow("bare en, Japanese kept as targets") << app << Language::ja << true << appIds;
        QTest::newRow("bare en, new language") << app << Language::zhHans << true << appIds;
        QTest::newRow("en-US, Mexican Spanish") << widget << Language::esMX << true << widgetIds;
        QTest::newRow("en-US, new language") << widget << Language::ptBR << false << widgetIds;
    }

    void catalogues()
    {
        QFETCH(QString, fixtureName);
        QFETCH(Language, target);
        QFETCH(bool, untranslatedOnly);
        QFETCH(QStringList, expectedIds);

        const QString output = translatedWorkingFile(fixtureName, target, untranslatedOnly);
        QCOMPARE(unitIds(output), expectedIds);
        const QByteArray exported = XcStringsXLIFFStrategy(true).exportContents(QUrl::fromLocalFile(output));
        const QJsonObject original = parseObject(FileAccess::readAll(fixture(fixtureName)));
        const QJsonObject catalogue = parseObject(exported);
        const QString code = Constants::rawValue(target);

        // Every key comes back, and everything but the target's localizations is as it was.
        QCOMPARE(SortedJSONWriter::write(withoutLanguage(catalogue, code)),
                 SortedJSONWriter::write(withoutLanguage(original, code)));

        const QString declared = original.value("sourceLanguage").toString();
        const QJsonObject strings = catalogue.value(kStrings).toObject();
        for (auto it = strings.begin(); it != strings.end(); ++it) {
            const QJsonObject originalEntry = original.value(kStrings).toObject().value(it.key()).toObject();
            const QJsonObject localizations = it->toObject().value(kLocalizations).toObject();
            if (originalEntry.value("shouldTranslate") == QJsonValue(false)) {
                QCOMPARE(it->toObject(), originalEntry);
                continue;
            }
            const QJsonValue sourceLocalization =
                originalEntry.value(kLocalizations).toObject().value(declared);
            const QJsonObject expected =
                sourceLocalization.isObject()
                    ? mirroredLocalization(sourceLocalization.toObject(), target)
                    : translatedCase(QJsonObject{{kStringUnit, QJsonObject{{kValue, it.key()}}}}, target);
            QVERIFY2(localizations.value(code).toObject() == expected,
                     qPrintable(QStringLiteral("%1: %2").arg(
                         it.key(), QString::fromUtf8(SortedJSONWriter::write(localizations.value(code).toObject())))));
        }
    }

    // Outside XLIFF tools read the same unit ids from the working files as this application.
    void workingFilesOpenInOutsideTools_data() { catalogues_data(); }

    void workingFilesOpenInOutsideTools()
    {
        QFETCH(QString, fixtureName);
        QFETCH(Language, target);
        QFETCH(bool, untranslatedOnly);
        QFETCH(QStringList, expectedIds);

        const QString output = translatedWorkingFile(fixtureName, target, untranslatedOnly);
        QCOMPARE(unitIds(output), expectedIds);

        // Debian's interpreter holds the toolkit even where another python3 comes first in PATH.
        QString python;
        for (const QString &candidate : {QStandardPaths::findExecutable(QStringLiteral("python3")),
                                         QStringLiteral("/usr/bin/python3")}) {
            if (!candidate.isEmpty() && !run(candidate, {"-c", "import translate.storage.xliff"}).isNull()) {
                python = candidate;
                break;
            }
        }
        const QString lconvert = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lconvert");
        if (python.isEmpty() || !QFileInfo(lconvert).isExecutable())
            QSKIP("translate-toolkit or lconvert is not installed (scripts/setup.sh installs both)");

        // translate-toolkit: the ids of its XLIFF store (which puts the file's name in front).
        const QByteArray toolkit =
            run(python, {"-c",
                         "import json, sys\n"
                         "from translate.storage import xliff\n"
                         "store = xliff.xlifffile.parsefile(sys.argv[1])\n"
                         "ids = [unit.getid().split('\\x04', 1)[-1] for unit in store.units if unit.istranslatable()]\n"
                         "print(json.dumps(ids))\n",
                         output});
        QStringList toolkitIds;
        for (const QJsonValue &id : QJsonDocument::fromJson(toolkit).array())
            toolkitIds.append(id.toString());
        QCOMPARE(toolkitIds, expectedIds);

        // lconvert: its Qt translation source keeps each unit's id on its message. lconvert writes
        // line breaks in an id as they are, which an XML reader would turn into spaces, so the ids
        // are taken from the text itself.
        const QString ts = output + QStringLiteral(".ts");
        QVERIFY(!run(lconvert, {"-if", "xlf", "-i", output, "-of", "ts", "-o", ts}).isNull());
        const QString tsText = QString::fromUtf8(FileAccess::readAll(ts));
        static const QRegularExpression message(QStringLiteral("<message(?: id=\"([^\"]*)\")?>"));
        QStringList lconvertIds;
        for (const QRegularExpressionMatch &match : message.globalMatch(tsText))
            lconvertIds.append(xmlUnescaped(match.captured(1)));
        QCOMPARE(lconvertIds, expectedIds);
    }
};

QTEST_GUILESS_MAIN(TestXcStringsRoundTrip)
#include "tst_XcStringsRoundTrip.moc"
