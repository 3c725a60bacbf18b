/*
 * Checks that a text held in a string catalogue in any of the listed shapes comes out of
 * conversion, translation and export as the text an app would show. Each row wraps one entry in a
 * small catalogue, converts it to a working file, lets a Python script fill in the missing
 * targets, and exports the result. The exported entry is then read by a small model of the
 * platforms' lookup, which picks the device case, the plural case and the substitutions, and the
 * text it yields is compared with the row's, not the JSON. Two arguments of equal value are used
 * for the shape rows, and two different ones for the test of reordered templates, where a swap has
 * to be visible. Every row's files lie in one temporary directory, under names made from the test
 * function and the row.
 */
#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"
#include "JSONFormatsTestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <unicode/plurrule.h>

#include <memory>

using namespace JSONFormatsTestSupport;
using Constants::Language;
using namespace Qt::StringLiterals;

namespace {

// No row has an "ipad" case, so the iPad is the device that shows whether the fallback to "other"
// works, while the iPhone and the Mac have cases of their own in some rows. The order is also the
// order of the expected lines.
const QStringList kShapeDevices{QStringLiteral("iphone"), QStringLiteral("ipad"), QStringLiteral("mac")};
// In Polish these numbers fall into many, one, few, many and few; in English and German only 1 is
// "one" and the rest are "other". 0 also reaches an explicit "zero" case. 22 shows that a form is
// chosen by the language's rule and not by size, since it shares its form with 2. Expected texts
// list the numbers in this order.
const QList<int> kShapeNumbers{0, 1, 2, 5, 22};

// Translates every unit of a working file that has no target yet as the translation service
// does: the worker's own engine and writer, with a model that answers "[code] " and the source,
// its line breaks as LF.
const char *const kWorkerTranslation = R"(
import json, sys
sys.path.insert(0, sys.argv[1])
import helper

class Model:
    def abort_if_failed(self):
        pass

    def chat_json(self, system, user, schema_name, schema):
        asked = json.loads(user)
        code = asked["target_language"]
        def answer(source):
            return "[" + code + "] " + source.replace("\r\n", "\n").replace("\r", "\n")
        return {"translations": [{"id": item["id"], "translation": answer(item["source"])}
                                 for item in asked["items"]]}

path = sys.argv[2]
with open(path, "rb") as handle:
    reader = helper.XliffReader(handle)
    units = list(reader.units())
engine = helper.Engine(Model(), reader.source_language, reader.target_language, skip_judging=True, skip_back=True)
works = [helper.Work(index=u.index, unit_id=u.unit_id, source=u.source, note=u.note, place=u.place,
                     existing=u.target if u.target is not None and u.target.strip() else None) for u in units]
engine.run(works)
with open(path, "rb") as source, helper.AtomicFile(path) as out:
    splice = helper.Splice(source, out.handle)
    for w in works:
        if w.best is not None and w.best.text != w.existing:
            splice.put(w.place, w.best.text)
    splice.finish()
    out.commit()
)";

// Runs the script above on the working file, which is rewritten in place, so the caller goes on
// with the same path. Units that already have a target which isn't blank are passed on as
// existing; that is how kept translations stay free of the "[code] " prefix in the expected texts.
bool translateWithTheWorker(const QString &workingFile)
{
    QProcess python;
    // With "-c", Python puts "-c" itself into sys.argv[0], so the directory the script imports
    // helper from arrives as sys.argv[1] and the working file as sys.argv[2]. Swapping the two
    // arguments would break the import.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kWorkerTranslation),
                                             TestEnvironment::binDir(), workingFile});
    // The wait also returns false when python3 could not be started, not only after 60 seconds.
    // The exit status comes before the exit code because the code means nothing after a crash.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        // Python writes the traceback of an uncaught exception to standard error, so this is where
        // the reason for a failed row appears; the caller only sees false.
        qWarning("%s", python.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The plural category a language uses for a number, as the platforms pick it.
QString pluralCategory(const QString &code, int number)
{
    // ICU functions do nothing when the status they are handed already holds a failure, so it has
    // to start as success.
    UErrorCode status = U_ZERO_ERROR;
    // forLocale hands ownership of the rules to the caller, hence the unique_ptr. Without a type
    // argument it gives the cardinal rules, the ones for counting things, not those for ordinals.
    const std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(code.toUtf8().constData()), status));
    // "other" is the one category that every language has, so it is a usable answer when no rules
    // could be made.
    if (U_FAILURE(status))
        return QStringLiteral("other");
    const icu::UnicodeString keyword = rules->select(number);
    // ICU's buffer is UTF-16 but need not end in a null character, so the length is passed along.
    // The QString copies the characters, which matters because keyword is gone after the return.
    return QString(reinterpret_cast<const QChar *>(keyword.getBuffer()), keyword.length());
}

// Puts the same number in place of each integer specifier, whatever position it names: "%arg
// albums" with 5 becomes "5 albums", and "%2$lld" would become "5" too. References such as
// "%#@photos@" don't match and stay, so the caller has to cut them out first.
QString withNumber(QString text, int number)
{
    static const QRegularExpression specifier(QStringLiteral("%(?:[0-9]+\\$)?(?:lld|ld|d|arg)"));
    return text.replace(specifier, QString::number(number));
}

// The text a holder (a localization, a device case, a substitution) gives for a device and a
// number, as the platforms read a catalogue: a device case (or "other"), then the plural case
// for the number ("zero" for 0 where there is one, then the language's, then "other"). A holder
// with two shapes at one level is marked, for the platforms read it in no defined way.
std::optional<QString> resolvedText(const QJsonObject &holder, const QString &code, const QString &device,
                                    int number)
{
    // A missing or mistyped member reads as an empty object, so a plain string and a holder with
    // nothing in it both pass the shape checks below and are told apart only at the end.
    const QJsonObject variations = holder.value(QStringLiteral("variations")).toObject();
    const bool ownText = holder.contains(QStringLiteral("stringUnit"));
    // This catches an export that adds the new shape without removing the old one, for example
    // plural forms written beside the device cases they replace. Picking either shape would let
    // such an entry pass. An empty "variations" beside a text of its own is still accepted as one
    // shape.
    if ((ownText && !variations.isEmpty()) || variations.size() > 1)
        return QStringLiteral("<two shapes>");
    if (variations.contains(QStringLiteral("device"))) {
        const QJsonObject cases = variations.value(QStringLiteral("device")).toObject();
        // A name the cases don't hold leads to "other": with cases for "iphone" and "other", an
        // iPad reads "other". With neither its own case nor "other" the device has no text at all,
        // which the next check reports as nullopt.
        const QString name = cases.contains(device) ? device : QStringLiteral("other");
        if (!cases.contains(name))
            return std::nullopt;
        // The chosen case is a holder again, so plural forms inside a device case are found by the
        // same function, with the device and the number unchanged.
        return resolvedText(cases.value(name).toObject(), code, device, number);
    }
    if (variations.contains(QStringLiteral("plural"))) {
        const QJsonObject cases = variations.value(QStringLiteral("plural")).toObject();
        // For 0 in Polish the rules give "many". An explicit "zero" case wins over that; without
        // one, "many" is looked up, and "other" only when "many" is missing too. So "other" is
        // shown for a whole Polish number only if the case its rule names is absent.
        QString name = pluralCategory(code, number);
        if (number == 0 && cases.contains(QStringLiteral("zero")))
            name = QStringLiteral("zero");
        if (!cases.contains(name))
            name = QStringLiteral("other");
        // No check for a missing "other" is needed here: its absent value becomes an empty holder,
        // which has neither variations nor a string, and the recursion ends in nullopt.
        return resolvedText(cases.value(name).toObject(), code, device, number);
    }
    const QJsonValue value =
        holder.value(QStringLiteral("stringUnit")).toObject().value(QStringLiteral("value"));
    // An empty string is still a string and is returned as a text; nullopt means that the holder
    // has no text to show.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// What the app shows for a key in a language: its localization, or the source's where the
// language has none; each substitution filled in with the argument it binds to, as the platforms
// bind them: the number of a positional reference, else the substitution's "argNum", else the
// place of its first reference among the template's.
QString shownText(const QJsonObject &entry, const QString &code, const QString &sourceCode,
                  const QString &device, const QList<int> &arguments)
{
    const QJsonObject localizations = entry.value(QStringLiteral("localizations")).toObject();
    // The presence of the language's entry decides, not its content: a localization that is there
    // but has no text gives "<nothing>" and does not fall back to the source.
    const bool translated = localizations.contains(code);
    const QJsonObject localization = localizations.value(translated ? code : sourceCode).toObject();
    // The plural rules have to be those of the language the text is in. When a German key falls
    // back to English, its forms are chosen by the English rules.
    const QString language = translated ? code : sourceCode;
    // Specifiers that stand in the template itself, outside its substitutions, are filled with the
    // first argument, so the list must not be empty.
    const int number = arguments.first();
    std::optional<QString> text = resolvedText(localization, language, device, number);
    if (!text)
        return QStringLiteral("<nothing>");
    // Group 1 is the optional position and group 2 the name: "%2$#@albumy@" gives 2 and "albumy",
    // while "%#@photos@" leaves group 1 uncaptured, which hasCaptured tells apart below.
    static const QRegularExpression reference(QStringLiteral("%(?:([0-9]+)\\$)?#@([^@]*)@"));
    // The substitutions come from the localization and not from the chosen device case, because
    // they lie beside the variations. All device cases of a language therefore share one set of
    // them.
    const QJsonObject substitutions = localization.value(QStringLiteral("substitutions")).toObject();
    QStringList inOrder;
    QString shown;
    qsizetype last = 0;
    for (const QRegularExpressionMatch &match : reference.globalMatch(*text)) {
        shown += withNumber(text->mid(last, match.capturedStart() - last), number);
        const QString name = match.captured(2);
        // A name is entered only once, so a second reference to the same substitution keeps the
        // place of the first and does not move the ones after it.
        if (!inOrder.contains(name))
            inOrder.append(name);
        const QJsonValue substitution = substitutions.value(name);
        const QJsonValue argNum = substitution.toObject().value(QStringLiteral("argNum"));
        // Take "W %#@albums@: %#@photos@" with the arguments 2 and 5. With neither positions nor
        // "argNum", albums comes first and gets argument 1, which shows 2 albums and 5 photos.
        // With an "argNum" of 1 for photos and 2 for albums, the same template shows 5 albums and
        // 2 photos.
        const int argument = match.hasCaptured(1) ? match.captured(1).toInt()
                             : argNum.isDouble()  ? argNum.toInt()
                                                  : int(inOrder.indexOf(name)) + 1;
        // Arguments count from 1 and the list from 0. A reference to an argument that isn't there
        // yields -1, which then stands out in the shown text instead of ending the run with an
        // out-of-range access.
        const int value = arguments.value(argument - 1, -1);
        // A substitution is read as a holder of its own, with the number of the argument it is
        // bound to instead of the template's. It may vary by device as well as by number, so the
        // device is handed on.
        const std::optional<QString> filled =
            substitution.isObject() ? resolvedText(substitution.toObject(), language, device, value)
                                    : std::nullopt;
        // "%arg" in the chosen form stands for the substitution's own argument, so it is filled
        // here with value. A name without a usable substitution leaves a mark such as "<no
        // photos>", which no expected text contains.
        shown += filled ? withNumber(*filled, value) : QStringLiteral("<no ") + name + u'>';
        last = match.capturedEnd();
    }
    // The text after the last reference is still to be added. For a text without references last
    // is 0, and this one line handles the whole of it.
    return shown + withNumber(text->mid(last), number);
}

// One line per device, "device: text for 0 | 1 | 2 | 5 | 22"; one "any device" line when every
// device shows the same.
QStringList shownLines(const QJsonObject &entry, const QString &code, const QString &sourceCode)
{
    // Both arguments get the same number here, so these lines can't show whether two substitutions
    // have swapped their arguments; the test with 2 photos in 5 albums does that.
    QStringList perDevice;
    for (const QString &device : kShapeDevices) {
        QStringList texts;
        for (int number : kShapeNumbers)
            texts.append(shownText(entry, code, sourceCode, device, {number, number}));
        perDevice.append(texts.join(QStringLiteral(" | ")));
    }
    // Since equal devices collapse into one line, a row expects either one line or one for each
    // device. A row written with three equal lines would fail.
    if (perDevice.count(perDevice.first()) == perDevice.size())
        return {QStringLiteral("any device: ") + perDevice.first()};
    QStringList lines;
    for (qsizetype i = 0; i < perDevice.size(); ++i)
        lines.append(kShapeDevices[i] + QStringLiteral(": ") + perDevice[i]);
    return lines;
}

// The entry becomes the only key, "K", which is why unit ids in the rows begin with "K", as in
// "K::device.iphone". The argument has to be the JSON text of one complete object.
QByteArray catalogueOf(const QByteArray &strings)
{
    return R"({"sourceLanguage": "en", "version": "1.0", "strings": {"K": )" + strings + "}}";
}

// One row per shape a catalogue holds a text in.
void addShapeRows()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<Language>("target");
    QTest::addColumn<bool>("untranslatedOnly");
    // Units translated again after the service's run, as Retranslate leaves them.
    QTest::addColumn<QStringList>("retranslated");
    // What the exported catalogue shows for the key in the target language.
    QTest::addColumn<QStringList>("shown");

    const auto sameForEveryNumber = [](const QString &text) {
        return QStringList(kShapeNumbers.size(), text).join(QStringLiteral(" | "));
    };

    // In the raw string the \r\n are JSON escapes, in the expected text they are C++ ones. The
    // script's model answers with LF only, so the row passes only if CR LF is back in the value by
    // the time it is exported.
    QTest::newRow("CR LF inside a value")
        << QByteArray(R"({"localizations": {"en": {"stringUnit": {"state": "translated",
               "value": "Line one\r\nLine two"}}}})")
        << Language::de << true << QStringList()
        << QStringList{"any device: " + sameForEveryNumber("[de] Line one\r\nLine two")};

    // Substitutions: photos with a zero form (argument 1), albums (argument 2).
    const QByteArray photosInAlbums = R"(
        "en": {"stringUnit": {"state": "translated", "value": "%#@photos@ in %#@albums@"},
               "substitutions": {
                 "photos": {"argNum": 1, "formatSpecifier": "lld", "variations": {"plural": {
                   "zero": {"stringUnit": {"state": "translated", "value": "No photos"}},
                   "one": {"stringUnit": {"state": "translated", "value": "%arg photo"}},
                   "other": {"stringUnit": {"state": "translated", "value": "%arg photos"}}}}},
                 "albums": {"argNum": 2, "formatSpecifier": "lld", "variations": {"plural": {
                   "one": {"stringUnit": {"state": "translated", "value": "%arg album"}},
                   "other": {"stringUnit": {"state": "translated", "value": "%arg albums"}}}}}}})";
    // The Polish substitutions have no "argNum", so only the positions in the template bind them.
    // The kept "one" forms show for 1. For 2 and 22 the new "few" forms show, for 5 the new "many"
    // ones, and for 0 photos the "zero" form. The kept "albumach" stands under "other", which no
    // whole number reaches once "few" and "many" exist.
    QTest::newRow("kept template with positional references")
        << (R"({"localizations": {)" + photosInAlbums + R"(,
               "pl": {"stringUnit": {"state": "translated", "value": "W %2$#@albumy@: %1$#@zdjecia@"},
                      "substitutions": {
                        "albumy": {"formatSpecifier": "lld", "variations": {"plural": {
                          "one": {"stringUnit": {"state": "translated", "value": "%arg albumie"}},
                          "other": {"stringUnit": {"state": "translated", "value": "%arg albumach"}}}}},
                        "zdjecia": {"formatSpecifier": "lld", "variations": {"plural": {
                          "one": {"stringUnit": {"state": "translated", "value": "%arg zdjęcie"}}}}}}}}})")
        << Language::pl << true << QStringList()
        << QStringList{"any device: W [pl] 0 albums: [pl] No photos | W 1 albumie: 1 zdjęcie | "
                       "W [pl] 2 albums: [pl] 2 photos | W [pl] 5 albums: [pl] 5 photos | "
                       "W [pl] 22 albums: [pl] 22 photos"};

    const QByteArray keptOwnNames = R"({"localizations": {)" + photosInAlbums + R"(,
               "pl": {"stringUnit": {"state": "translated", "value": "%#@zdjecia@ w %#@albumy@"},
                      "substitutions": {
                        "zdjecia": {"argNum": 1, "formatSpecifier": "lld", "variations": {"plural": {
                          "one": {"stringUnit": {"state": "translated", "value": "%arg zdjęcie"}},
                          "other": {"stringUnit": {"state": "translated", "value": "%arg zdjęcia"}}}}},
                        "albumy": {"argNum": 2, "formatSpecifier": "lld", "variations": {"plural": {
                          "one": {"stringUnit": {"state": "translated", "value": "%arg albumie"}}}}}}}}})";
    QTest::newRow("kept template with names of its own")
        << keptOwnNames << Language::pl << true << QStringList()
        << QStringList{"any device: [pl] No photos w [pl] 0 albums | 1 zdjęcie w 1 albumie | "
                       "[pl] 2 photos w [pl] 2 albums | [pl] 5 photos w [pl] 5 albums | "
                       "[pl] 22 photos w [pl] 22 albums"};
    // The new template is "[pl] " and the source's, so it says photos and albums where the kept
    // one says zdjecia and albumy. The kept forms still have to be reached: for 1 the text is
    // "[pl] 1 zdjęcie in 1 albumie". Where "[pl] " stands twice, the first comes from the template
    // and the second from a newly translated form.
    QTest::newRow("kept template with names of its own, retranslated")
        << keptOwnNames << Language::pl << true << QStringList{"K::sub._template"}
        << QStringList{"any device: [pl] [pl] No photos in [pl] 0 albums | [pl] 1 zdjęcie in 1 albumie | "
                       "[pl] [pl] 2 photos in [pl] 2 albums | [pl] [pl] 5 photos in [pl] 5 albums | "
                       "[pl] [pl] 22 photos in [pl] 22 albums"};

    // Device cases: plural forms on an iPhone, a plain string elsewhere.
    const QByteArray tapPhotos = R"(
        "en": {"variations": {"device": {
                 "iphone": {"variations": {"plural": {
                   "one": {"stringUnit": {"state": "translated", "value": "Tap %lld photo"}},
                   "other": {"stringUnit": {"state": "translated", "value": "Tap %lld photos"}}}}},
                 "other": {"stringUnit": {"state": "translated", "value": "Click the photos"}}}}})";
    // The Polish side has no "other" case. The iPhone's text is thus the only one that can be
    // kept, and what the iPad and the Mac show has to be translated anew in both rows that use
    // this entry.
    const QByteArray stringInPluralCase = R"({"localizations": {)" + tapPhotos + R"(,
               "pl": {"variations": {"device": {
                 "iphone": {"stringUnit": {"state": "translated", "value": "Stuknij zdjęcia"}}}}}}})";
    // The kept string counts as the translation of the whole iPhone case. Adding plural forms for
    // the source's would leave two shapes in that case, which the lookup marks.
    QTest::newRow("string kept where the source's device case has plural forms")
        << stringInPluralCase << Language::pl << true << QStringList()
        << QStringList{"iphone: " + sameForEveryNumber("Stuknij zdjęcia"),
                       "ipad: " + sameForEveryNumber("[pl] Click the photos"),
                       "mac: " + sameForEveryNumber("[pl] Click the photos")};
    // Here the plural forms take the string's place. If the old string stayed beside them, the
    // iPhone's line would read "<two shapes>" for each number.
    QTest::newRow("string replaced where the source's device case has plural forms")
        << stringInPluralCase << Language::pl << false << QStringList()
        << QStringList{
               "iphone: [pl] Tap 0 photos | [pl] Tap 1 photo | [pl] Tap 2 photos | [pl] Tap 5 photos | "
               "[pl] Tap 22 photos",
               "ipad: " + sameForEveryNumber("[pl] Click the photos"),
               "mac: " + sameForEveryNumber("[pl] Click the photos")};
    const QByteArray pluralInStringCase = R"({"localizations": {)" + tapPhotos + R"(,
               "pl": {"variations": {"device": {
                 "iphone": {"variations": {"plural": {
                   "one": {"stringUnit": {"state": "translated", "value": "Stuknij %lld zdjęcie"}},
                   "other": {"stringUnit": {"state": "translated", "value": "Stuknij %lld zdjęć"}}}}},
                 "other": {"variations": {"plural": {
                   "other": {"stringUnit": {"state": "translated", "value": "Kliknij %lld zdjęć"}}}}}}}}}})";
    // On the iPhone the source has plural forms, so the missing "few" and "many" are added and the
    // kept "other" is no longer reached. In the "other" device case the source has a plain string:
    // no forms are added, and the kept "Kliknij %lld zdjęć" serves every number, 1 included.
    QTest::newRow("plural forms kept where the source's device case has a string")
        << pluralInStringCase << Language::pl << true << QStringList()
        << QStringList{
               "iphone: [pl] Tap 0 photos | Stuknij 1 zdjęcie | [pl] Tap 2 photos | [pl] Tap 5 photos | "
               "[pl] Tap 22 photos",
               "ipad: Kliknij 0 zdjęć | Kliknij 1 zdjęć | Kliknij 2 zdjęć | Kliknij 5 zdjęć | Kliknij 22 "
               "zdjęć",
               "mac: Kliknij 0 zdjęć | Kliknij 1 zdjęć | Kliknij 2 zdjęć | Kliknij 5 zdjęć | Kliknij 22 "
               "zdjęć"};
    QTest::newRow("plural forms replaced where the source's device case has a string")
        << pluralInStringCase << Language::pl << false << QStringList()
        << QStringList{
               "iphone: [pl] Tap 0 photos | [pl] Tap 1 photo | [pl] Tap 2 photos | [pl] Tap 5 photos | "
               "[pl] Tap 22 photos",
               "ipad: " + sameForEveryNumber("[pl] Click the photos"),
               "mac: " + sameForEveryNumber("[pl] Click the photos")};

    // The target varies by device where the source varies by number.
    const QByteArray devicesForPlural = R"({"localizations": {
        "en": {"variations": {"plural": {
                 "one": {"stringUnit": {"state": "translated", "value": "%lld photo"}},
                 "other": {"stringUnit": {"state": "translated", "value": "%lld photos"}}}}},
        "pl": {"variations": {"device": {
                 "iphone": {"stringUnit": {"state": "translated", "value": "Zdjęcia w iPhonie"}},
                 "other": {"stringUnit": {"state": "translated", "value": "Zdjęcia"}}}}}}})";
    // The source's plural forms must not be added beside the kept device cases, since both would
    // then stand at the same level. The kept texts hold no number, so each line repeats a single
    // text.
    QTest::newRow("device cases kept where the source has plural forms")
        << devicesForPlural << Language::pl << true << QStringList()
        << QStringList{"iphone: " + sameForEveryNumber("Zdjęcia w iPhonie"),
                       "ipad: " + sameForEveryNumber("Zdjęcia"), "mac: " + sameForEveryNumber("Zdjęcia")};
    QTest::newRow("device cases replaced where the source has plural forms")
        << devicesForPlural << Language::pl << false << QStringList()
        << QStringList{"any device: [pl] 0 photos | [pl] 1 photo | [pl] 2 photos | [pl] 5 photos | "
                       "[pl] 22 photos"};

    // A substitution the target varies by device where the source's varies by number.
    const QByteArray substitutionByDevice = R"({"localizations": {
        "en": {"stringUnit": {"state": "translated", "value": "Saved %#@photos@"},
               "substitutions": {"photos": {"argNum": 1, "formatSpecifier": "lld", "variations": {"plural": {
                 "one": {"stringUnit": {"state": "translated", "value": "%arg photo"}},
                 "other": {"stringUnit": {"state": "translated", "value": "%arg photos"}}}}}}},
        "pl": {"stringUnit": {"state": "translated", "value": "Zapisano %#@photos@"},
               "substitutions": {"photos": {"argNum": 1, "formatSpecifier": "lld", "variations": {"device": {
                 "mac": {"stringUnit": {"state": "translated", "value": "%arg zdjęć na Macu"}},
                 "other": {"stringUnit": {"state": "translated", "value": "%arg zdjęć"}}}}}}}}})";
    // The kept form depends on the device alone, so 1 shows "1 zdjęć" as well: no plural forms are
    // mixed into the substitution, though the source's has them.
    QTest::newRow("substitution kept by device where the source's has plural forms")
        << substitutionByDevice << Language::pl << true << QStringList()
        << QStringList{
               "iphone: Zapisano 0 zdjęć | Zapisano 1 zdjęć | Zapisano 2 zdjęć | Zapisano 5 zdjęć | "
               "Zapisano 22 zdjęć",
               "ipad: Zapisano 0 zdjęć | Zapisano 1 zdjęć | Zapisano 2 zdjęć | Zapisano 5 zdjęć | "
               "Zapisano 22 zdjęć",
               "mac: Zapisano 0 zdjęć na Macu | Zapisano 1 zdjęć na Macu | Zapisano 2 zdjęć na Macu | "
               "Zapisano 5 zdjęć na Macu | Zapisano 22 zdjęć na Macu"};
    QTest::newRow("substitution by device replaced where the source's has plural forms")
        << substitutionByDevice << Language::pl << false << QStringList()
        << QStringList{"any device: [pl] Saved [pl] 0 photos | [pl] Saved [pl] 1 photo | "
                       "[pl] Saved [pl] 2 photos | [pl] Saved [pl] 5 photos | [pl] Saved [pl] 22 photos"};

    // Device cases holding templates, with the substitutions beside the variations.
    QTest::newRow("device cases holding templates")
        << QByteArray(R"({"localizations": {
               "en": {"variations": {"device": {
                        "iphone": {"stringUnit": {"state": "translated", "value": "%#@photos@ on this iPhone"}},
                        "other": {"stringUnit": {"state": "translated", "value": "%#@photos@ here"}}}},
                      "substitutions": {"photos": {"argNum": 1, "formatSpecifier": "lld",
                        "variations": {"plural": {
                          "zero": {"stringUnit": {"state": "translated", "value": "No photos"}},
                          "one": {"stringUnit": {"state": "translated", "value": "%arg photo"}},
                          "other": {"stringUnit": {"state": "translated", "value": "%arg photos"}}}}}}}}})")
        << Language::de << true << QStringList()
        << QStringList{"iphone: [de] [de] No photos on this iPhone | [de] [de] 1 photo on this iPhone | "
                       "[de] [de] 2 photos on this iPhone | [de] [de] 5 photos on this iPhone | "
                       "[de] [de] 22 photos on this iPhone",
                       "ipad: [de] [de] No photos here | [de] [de] 1 photo here | [de] [de] 2 photos here | "
                       "[de] [de] 5 photos here | [de] [de] 22 photos here",
                       "mac: [de] [de] No photos here | [de] [de] 1 photo here | [de] [de] 2 photos here | "
                       "[de] [de] 5 photos here | [de] [de] 22 photos here"};

    // Device cases holding kept templates that name the substitutions in names of their own.
    const QByteArray photosOnDevices = R"(
        "en": {"variations": {"device": {
                 "iphone": {"stringUnit": {"state": "translated", "value": "%#@photos@ on this iPhone"}},
                 "other": {"stringUnit": {"state": "translated", "value": "%#@photos@ here"}}}},
               "substitutions": {"photos": {"argNum": 1, "formatSpecifier": "lld", "variations": {"plural": {
                 "zero": {"stringUnit": {"state": "translated", "value": "No photos"}},
                 "one": {"stringUnit": {"state": "translated", "value": "%arg photo"}},
                 "other": {"stringUnit": {"state": "translated", "value": "%arg photos"}}}}}}})";
    // This is a member without braces around it, not JSON that stands alone; it is pasted in
    // beside the "variations" of a localization. It has forms for "one" and "few" only, which
    // leaves 0 and 5 to be translated anew.
    const QByteArray zdjecia = R"("substitutions": {"zdjecia": {"argNum": 1, "formatSpecifier": "lld",
                 "variations": {"plural": {
                   "one": {"stringUnit": {"state": "translated", "value": "%arg zdjęcie"}},
                   "few": {"stringUnit": {"state": "translated", "value": "%arg zdjęcia"}}}}}})";
    const QByteArray keptOnDevices = R"({"localizations": {)" + photosOnDevices + R"(,
        "pl": {"variations": {"device": {
                 "iphone": {"stringUnit": {"state": "translated", "value": "%#@zdjecia@ na iPhonie"}},
                 "other": {"stringUnit": {"state": "translated", "value": "%#@zdjecia@ tutaj"}}}},
               )" + zdjecia + "}}}";
    // One line of what is shown: the texts for 0, 1, 2, 5 and 22, each between `before` and `after`.
    const auto line = [](const QString &device, const QStringList &texts, const QString &before,
                         const QString &after) -> QString {
        // For example, line("iphone", keptAndNew, "[pl] ", " on this iPhone") begins "iphone: [pl]
        // [pl] No photos on this iPhone | [pl] 1 zdjęcie on this iPhone". The prefix of a
        // translated template is part of before, and that of a translated form is already in
        // texts.
        QStringList shown;
        for (const QString &text : texts)
            shown.append(before + text + after);
        return device + QStringLiteral(": ") + shown.join(QStringLiteral(" | "));
    };
    // Kept forms for 1, 2 and 22 (one, few), new ones for 0 (zero) and 5 (many).
    const QStringList keptAndNew{u"[pl] No photos"_s, u"1 zdjęcie"_s, u"2 zdjęcia"_s, u"[pl] 5 photos"_s,
                                 u"22 zdjęcia"_s};
    const QStringList allNew{u"[pl] No photos"_s, u"[pl] 1 photo"_s, u"[pl] 2 photos"_s, u"[pl] 5 photos"_s,
                             u"[pl] 22 photos"_s};
    QTest::newRow("device cases holding kept templates with names of their own")
        << keptOnDevices << Language::pl << true << QStringList()
        << QStringList{line("iphone", keptAndNew, "", " na iPhonie"), line("ipad", keptAndNew, "", " tutaj"),
                       line("mac", keptAndNew, "", " tutaj")};
    // After this the iPhone's template says photos while the one under "other" still says zdjecia.
    // Both read the same set of substitutions, so each of the two names has to lead to the kept
    // forms.
    QTest::newRow("device cases holding kept templates with names of their own, one retranslated")
        << keptOnDevices << Language::pl << true << QStringList{"K::device.iphone"}
        << QStringList{line("iphone", keptAndNew, "[pl] ", " on this iPhone"),
                       line("ipad", keptAndNew, "", " tutaj"), line("mac", keptAndNew, "", " tutaj")};
    QTest::newRow("device cases holding kept templates with names of their own, all translated")
        << keptOnDevices << Language::pl << false << QStringList()
        << QStringList{line("iphone", allNew, "[pl] ", " on this iPhone"),
                       line("ipad", allNew, "[pl] ", " here"), line("mac", allNew, "[pl] ", " here")};

    // Only the iPhone's case is translated: the others are translated anew.
    const auto keptOnIPhone = [&photosOnDevices](const QByteArray &text,
                                                 const QByteArray &substitutions) -> QByteArray {
        // The text goes between JSON quotes as it is, so it has to be valid there without
        // escaping. The second argument is a bare "substitutions" member like zdjecia, and the
        // closing braces after it end the language, the localizations and the entry.
        return QByteArray(R"({"localizations": {)") + photosOnDevices +
               ", \"pl\": {\"variations\": {\"device\": {\"iphone\": {\"stringUnit\": {\"state\": "
               "\"translated\", \"value\": \"" +
               text + "\"}}}}, " + substitutions + "}}}";
    };
    // The template for the iPad and the Mac is new and uses the source's name, yet the forms it
    // shows for 1, 2 and 22 are the kept ones: "[pl] 2 zdjęcia here".
    QTest::newRow("a device case translated beside one holding a kept template with names of its own")
        << keptOnIPhone("%#@zdjecia@ na iPhonie", zdjecia) << Language::pl << true << QStringList()
        << QStringList{line("iphone", keptAndNew, "", " na iPhonie"),
                       line("ipad", keptAndNew, "[pl] ", " here"), line("mac", keptAndNew, "[pl] ", " here")};
    // The kept text refers to no substitution, so no kept template ties zdjecia to the source's
    // photos. The new templates are expected to show new forms throughout, even though both
    // substitutions have "argNum" 1.
    QTest::newRow("a device case translated beside one kept that names no substitution")
        << keptOnIPhone("Zdjęcia", zdjecia) << Language::pl << true << QStringList()
        << QStringList{"iphone: " + sameForEveryNumber("Zdjęcia"), line("ipad", allNew, "[pl] ", " here"),
                       line("mac", allNew, "[pl] ", " here")};
    // One form serves all numbers because the kept substitution varies by device only. 0 therefore
    // shows "0 zdjęć" and not a translation of the source's "No photos".
    const QStringList keptByDevice{u"0 zdjęć"_s, u"1 zdjęć"_s, u"2 zdjęć"_s, u"5 zdjęć"_s, u"22 zdjęć"_s};
    QTest::newRow("a device case translated beside a kept substitution varied by device")
        << keptOnIPhone(
               "%#@photos@ na iPhonie",
               R"("substitutions": {"photos": {"argNum": 1, "formatSpecifier": "lld", "variations": {"device": {
                 "other": {"stringUnit": {"state": "translated", "value": "%arg zdjęć"}}}}}})")
        << Language::pl << true << QStringList()
        << QStringList{line("iphone", keptByDevice, "", " na iPhonie"),
                       line("ipad", keptByDevice, "[pl] ", " here"),
                       line("mac", keptByDevice, "[pl] ", " here")};

    // Texts nested deeper than a translation can be written back to: the key gets no units and
    // keeps what it had, whatever the scope.
    QTest::newRow("variations below plural forms within a device case")
        << QByteArray(R"({"localizations": {
               "en": {"variations": {"device": {
                 "iphone": {"variations": {"plural": {
                   "one": {"variations": {"device": {
                     "other": {"stringUnit": {"state": "translated", "value": "%lld photo"}}}}},
                   "other": {"stringUnit": {"state": "translated", "value": "%lld photos"}}}}},
                 "other": {"stringUnit": {"state": "translated", "value": "Photos"}}}}}}})")
        << Language::de << true << QStringList()
        << QStringList{"iphone: 0 photos | 1 photo | 2 photos | 5 photos | 22 photos",
                       "ipad: " + sameForEveryNumber("Photos"), "mac: " + sameForEveryNumber("Photos")};
    // On the Mac the source's substitution varies first by device and then by number, one level
    // more than the other substitutions here. The Polish text is marked "needs_review", which
    // makes no difference to what is shown, as the lookup doesn't read the state.
    const QByteArray substitutionByDeviceAndNumber = R"({"localizations": {
        "en": {"stringUnit": {"state": "translated", "value": "Saved %#@photos@"},
               "substitutions": {"photos": {"argNum": 1, "formatSpecifier": "lld", "variations": {"device": {
                 "mac": {"variations": {"plural": {
                   "one": {"stringUnit": {"state": "translated", "value": "%arg photo on the Mac"}},
                   "other": {"stringUnit": {"state": "translated", "value": "%arg photos on the Mac"}}}}},
                 "other": {"stringUnit": {"state": "translated", "value": "%arg photos"}}}}}}},
        "pl": {"stringUnit": {"state": "translated", "value": "Zapisano %#@photos@"},
               "substitutions": {"photos": {"argNum": 1, "formatSpecifier": "lld", "variations": {"device": {
                 "other": {"stringUnit": {"state": "needs_review", "value": "%arg zdjęć"}}}}}}}}})";
    // Both rows below share this expectation, with and without untranslatedOnly, because a key
    // without units keeps its Polish text in either scope. No "[pl] " appears in it.
    const QStringList savedInPolish{"any device: Zapisano 0 zdjęć | Zapisano 1 zdjęć | Zapisano 2 zdjęć | "
                                    "Zapisano 5 zdjęć | Zapisano 22 zdjęć"};
    QTest::newRow("substitution varied by device, then by number")
        << substitutionByDeviceAndNumber << Language::pl << true << QStringList() << savedInPolish;
    QTest::newRow("substitution varied by device, then by number, all translated")
        << substitutionByDeviceAndNumber << Language::pl << false << QStringList() << savedInPolish;
}

} // namespace

// Each shape a catalogue holds a text in goes through conversion, the translation service and
// the export, and the app then shows the translation for every device and number.
class TestXcStringsShapes : public QObject
{
    Q_OBJECT

private:
    // One directory serves all rows of a run and is deleted with the test object, so the file
    // names in it have to differ from row to row.
    QTemporaryDir m_dir;

    // The working file of a catalogue holding the entry, converted for the target and translated
    // by the worker; empty when the worker failed.
    QString translatedWorkingFile(const QByteArray &entry, Language target, bool untranslatedOnly)
    {
        // Row names hold spaces and commas, and a hash gives a plain number to build file names
        // from. The function's name is included so that equal row names in two test functions
        // would not lead to the same files.
        const QString tag = QString::number(qHash(QString::fromUtf8(QTest::currentTestFunction()) +
                                                  QString::fromUtf8(QTest::currentDataTag())));
        const QString source = writeFile(
            m_dir, QStringLiteral("Shapes-") + tag + QStringLiteral(".xcstrings"), catalogueOf(entry));
        const QString output = workingFile(m_dir, QStringLiteral("SHAPE-") + tag, target);
        // The result is not required to be positive, as some rows hold texts nested too deep and
        // make no units. For them the working file simply has nothing for the script to translate.
        XcStringsXLIFFStrategy(untranslatedOnly)
            .writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output), Language::enUS, target,
                        std::nullopt);
        return translateWithTheWorker(output) ? output : QString();
    }

private Q_SLOTS:
    void everyShapeIsShownTranslated_data() { addShapeRows(); }

    // Conversion and the script's run come first, then the targets a row wants translated again,
    // then the export. The shown text is compared for all rows, the whole catalogue only for those
    // without units.
    void everyShapeIsShownTranslated()
    {
        QFETCH(QByteArray, entry);
        QFETCH(Language, target);
        QFETCH(bool, untranslatedOnly);
        QFETCH(QStringList, retranslated);
        QFETCH(QStringList, shown);

        // The entries are pieced together from fragments, so a missing brace is caught here,
        // before it could turn up as a puzzling difference in the shown text.
        QVERIFY(QJsonDocument::fromJson(catalogueOf(entry)).isObject());
        const QString output = translatedWorkingFile(entry, target, untranslatedOnly);
        QVERIFY(!output.isEmpty());
        QHash<QString, QString> again;
        // The new target is built from the unit's source and replaces whatever target the unit
        // had, a kept one included. That is what sets these units apart from the ones the script
        // fills, which had none.
        for (const XLIFFTranslationUnit &unit : readWorkingFile(output).body.translationUnits) {
            if (retranslated.contains(unit.id))
                again.insert(unit.id,
                             u'[' + Constants::rawValue(target) + QStringLiteral("] ") + unit.source);
        }
        // An id that matches no unit would otherwise be skipped in silence, and the row would pass
        // without having translated anything again.
        QCOMPARE(again.size(), retranslated.size());
        setTargets(output, again);

        // A new object does the export, so nothing the converting object held in its members can
        // help it; it is given the scope and the location of the working file.
        XcStringsXLIFFStrategy exporter(untranslatedOnly);
        const QJsonObject catalogue = parseObject(exporter.exportContents(QUrl::fromLocalFile(output)));
        // The list has to be empty for every row, including those whose key gets no units: keeping
        // such a key unchanged is not reported here.
        QCOMPARE(exporter.leftAsTheyWere(), QStringList());
        const QJsonObject exported =
            catalogue.value(QStringLiteral("strings")).toObject().value(u"K").toObject();
        // The source code is "en", as the catalogue declares it, although the conversion was asked
        // for enUS. It matters for the German row without units, where the key has no German text
        // and the English lines are expected.
        QCOMPARE(shownLines(exported, Constants::rawValue(target), QStringLiteral("en")), shown);
        // A key no unit is made for is exported as it was, byte for byte.
        if (readWorkingFile(output).body.translationUnits.isEmpty())
            QCOMPARE(SortedJSONWriter::write(catalogue),
                     SortedJSONWriter::write(parseObject(catalogueOf(entry))));
    }

    // A template translated or edited into another order than the source's binds each substitution
    // to the argument its source substitution stands for, also when neither names an argument
    // number: 2 photos in 5 albums never shows 5 photos in 2 albums.
    void reorderedTemplatesBindTheSourcesArguments_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("untranslatedOnly");
        // A null string leaves the template's target as the conversion and the script left it; any
        // other value replaces it after the script's run.
        QTest::addColumn<QString>("templateTarget");
        // What the exported catalogue shows on an iPhone for 2 photos (argument 1) in 5 albums.
        QTest::addColumn<QString>("shown");

        // As published catalogues hold them: no argument numbers, bound by the references' order.
        const QByteArray photosInAlbums = R"({"localizations": {
            "en": {"stringUnit": {"state": "translated", "value": "%#@photos@ in %#@albums@"},
                   "substitutions": {
                     "photos": {"formatSpecifier": "lld", "variations": {"plural": {
                       "one": {"stringUnit": {"state": "translated", "value": "%arg photo"}},
                       "other": {"stringUnit": {"state": "translated", "value": "%arg photos"}}}}},
                     "albums": {"formatSpecifier": "lld", "variations": {"plural": {
                       "one": {"stringUnit": {"state": "translated", "value": "%arg album"}},
                       "other": {"stringUnit": {"state": "translated", "value": "%arg albums"}}}}}}},
            "pl": {"stringUnit": {"state": "translated", "value": "%#@zdjecia@ w %#@albumy@"},
                   "substitutions": {
                     "zdjecia": {"formatSpecifier": "lld", "variations": {"plural": {
                       "one": {"stringUnit": {"state": "translated", "value": "%arg zdjęcie"}},
                       "few": {"stringUnit": {"state": "translated", "value": "%arg zdjęcia"}},
                       "many": {"stringUnit": {"state": "translated", "value": "%arg zdjęć"}},
                       "other": {"stringUnit": {"state": "translated", "value": "%arg zdjęcia"}}}}},
                     "albumy": {"formatSpecifier": "lld", "variations": {"plural": {
                       "one": {"stringUnit": {"state": "translated", "value": "%arg albumie"}},
                       "few": {"stringUnit": {"state": "translated", "value": "%arg albumach"}},
                       "many": {"stringUnit": {"state": "translated", "value": "%arg albumach"}},
                       "other": {"stringUnit": {"state": "translated", "value": "%arg albumach"}}}}}}}}})";
        // The template names albums first, so bound by order alone it would give albums the 2 and
        // photos the 5. The expected text needs argument 2 for albums, shown with the kept "many"
        // form, and argument 1 for photos, shown with the kept "few" form.
        QTest::newRow("kept names, retranslated in the source's names")
            << photosInAlbums << true << "W %#@albums@: %#@photos@"
            << "W 5 albumach: 2 zdjęcia";
        // The same order in the Polish names has to give the same text, so the binding may depend
        // neither on which of the two sets of names the template uses nor on the order of its
        // references.
        QTest::newRow("kept names, edited in its own names")
            << photosInAlbums << true << "W %#@albumy@: %#@zdjecia@"
            << "W 5 albumach: 2 zdjęcia";
        // Here the kept order is the source's, so the references bind correctly even by their
        // places: the first gets 2 and the second 5.
        QTest::newRow("kept names, as they were")
            << photosInAlbums << true << QString() << "2 zdjęcia w 5 albumach";
        // With everything translated anew the forms carry the prefix, but the template does not,
        // because the row's own text replaces the one the script wrote.
        QTest::newRow("all translated anew") << photosInAlbums << false << "W %#@albums@: %#@photos@"
                                             << "W [pl] 5 albums: [pl] 2 photos";
    }

    void reorderedTemplatesBindTheSourcesArguments()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, untranslatedOnly);
        QFETCH(QString, templateTarget);
        QFETCH(QString, shown);

        const QString output = translatedWorkingFile(entry, Language::pl, untranslatedOnly);
        QVERIFY(!output.isEmpty());
        // isNull and not isEmpty, so that only the row giving QString() skips this step; an empty
        // but not null target would still be written.
        if (!templateTarget.isNull())
            setTargets(output, {{QStringLiteral("K::sub._template"), templateTarget}});
        XcStringsXLIFFStrategy exporter(untranslatedOnly);
        const QJsonObject catalogue = parseObject(exporter.exportContents(QUrl::fromLocalFile(output)));
        QCOMPARE(exporter.leftAsTheyWere(), QStringList());
        const QJsonObject exported =
            catalogue.value(QStringLiteral("strings")).toObject().value(u"K").toObject();
        // The arguments differ, so a swapped binding changes the text: 2 photos in 5 albums
        // against 5 photos in 2 albums. The iPhone stands for all devices, as nothing in this
        // entry varies by device.
        QCOMPARE(
            shownText(exported, QStringLiteral("pl"), QStringLiteral("en"), QStringLiteral("iphone"), {2, 5}),
            shown);
    }
};

// The guiless main sets up a core application without a window system, which is all that QProcess
// and the file handling need, so the test also runs where there is no display.
QTEST_GUILESS_MAIN(TestXcStringsShapes)
#include "tst_XcStringsShapes.moc"
