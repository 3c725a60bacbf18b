/*
 * Checks the options a user can set for a translation and the prompt text made from them. Choice
 * parameters turn a selected index into a segment such as "tone: formal", and the free-text
 * parameter trims its input. The segments are then joined into one line, leaving out empty ones.
 * Parameters are shared objects that signal their changes, so the tests also cover when a signal
 * is sent and that two objects of one type stay independent.
 */
#include "Drellin/Utilities/TranslationParameters/AdditionalContextTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/DomainTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/TokenUnitTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/ToneTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/XcStringsTranslationParameter.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

using ParameterFactory = std::function<std::shared_ptr<StoredTranslationParameter>()>;
// Needed so that a test table can hold factories in a column and QFETCH can take them out again.
Q_DECLARE_METATYPE(ParameterFactory)

namespace {

// A row stores how to make its parameter rather than the parameter itself, so each run starts with
// a fresh object at index 0.
template <typename T> ParameterFactory factory()
{
    return [] { return std::make_shared<T>(); };
}

} // namespace

class TestTranslationParameters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choiceSegments_data()
    {
        QTest::addColumn<ParameterFactory>("make");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("segment");
        QTest::newRow("tone new") << factory<ToneTranslationParameter>() << 0 << u"tone: neutral"_s;
        QTest::newRow("tone 1") << factory<ToneTranslationParameter>() << 1 << u"tone: formal"_s;
        QTest::newRow("tone 2") << factory<ToneTranslationParameter>() << 2 << u"tone: casual"_s;
        // An index outside the choices, above or below, gives the segment of the default choice.
        QTest::newRow("tone past end") << factory<ToneTranslationParameter>() << 3 << u"tone: neutral"_s;
        QTest::newRow("tone negative") << factory<ToneTranslationParameter>() << -1 << u"tone: neutral"_s;
        QTest::newRow("domain 3") << factory<DomainTranslationParameter>() << 3 << u"domain: creative"_s;
        QTest::newRow("domain 5") << factory<DomainTranslationParameter>() << 5 << u"domain: medical"_s;
        QTest::newRow("domain past end")
            << factory<DomainTranslationParameter>() << 6 << u"domain: general"_s;
        QTest::newRow("unit 2") << factory<TokenUnitTranslationParameter>() << 2 << u"unit: document"_s;
        QTest::newRow("unit 0") << factory<TokenUnitTranslationParameter>() << 0 << u"unit: sentence"_s;
        QTest::newRow("unit past end")
            << factory<TokenUnitTranslationParameter>() << 3 << u"unit: sentence"_s;
        // The scope has no say in the prompt: its segment is empty for both choices.
        QTest::newRow("scope 0") << factory<XcStringsTranslationParameter>() << 0 << QString();
        QTest::newRow("scope 1") << factory<XcStringsTranslationParameter>() << 1 << QString();
    }

    void choiceSegments()
    {
        QFETCH(ParameterFactory, make);
        QFETCH(int, index);
        QFETCH(QString, segment);
        const auto parameter = make();
        QCOMPARE(parameter->selectedIndex(), 0);
        QCOMPARE(parameter->parameterType(), TranslationParameterType::choice);
        // The index is not corrected on writing. The fallback to the default happens only when the
        // segment is built, so a reader of selectedIndex() must expect values outside the choices.
        parameter->setSelectedIndex(index);
        QCOMPARE(parameter->selectedIndex(), index); // stored as written, even out of range
        QCOMPARE(parameter->promptSegment(), segment);
    }

    void scopeUntranslatedOnly()
    {
        XcStringsTranslationParameter scope;
        QVERIFY(scope.untranslatedOnly());
        scope.setSelectedIndex(1);
        QVERIFY(!scope.untranslatedOnly());
        // Unlike the segments above, an index out of range does not act like the default 0 here:
        // only index 0 limits the work to untranslated strings.
        scope.setSelectedIndex(2);
        QVERIFY(!scope.untranslatedOnly());
    }

    void additionalContextSegment_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("segment");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("white space only") << u" \t\n  \n"_s << QString();
        QTest::newRow("trimmed") << u"  formal\n"_s << u"additional context: formal"_s;
        // Trimming touches only the two ends; the blank line inside the text is part of what the
        // user wrote.
        QTest::newRow("inner breaks kept")
            << u"\nfor kids\n\nno slang "_s << u"additional context: for kids\n\nno slang"_s;
    }

    void additionalContextSegment()
    {
        QFETCH(QString, text);
        QFETCH(QString, segment);
        AdditionalContextTranslationParameter context;
        QCOMPARE(context.parameterType(), TranslationParameterType::textInput);
        // A text parameter offers no choices, so its segment comes from the text value alone.
        QVERIFY(context.choices().isEmpty());
        context.setTextValue(text);
        QCOMPARE(context.promptSegment(), segment);
    }

    void displayTexts()
    {
        DomainTranslationParameter domain;
        QCOMPARE(domain.title(), u"Content Domain"_s);
        QCOMPARE(domain.description(),
                 u"Select the subject area for the translation.\nThis guides domain\u2011specific "
                 u"terminology and style while preserving the original meaning."_s);
        QCOMPARE(domain.choices().size(), 6);
        QCOMPARE(domain.choices().at(0).name, u"General"_s);
        // The icon is a gear followed by the variation selector U+FE0F, which asks for the emoji
        // form. Both code points belong to the expected string.
        QCOMPARE(domain.choices().at(1).icon, u"\u2699\uFE0F"_s);

        XcStringsTranslationParameter scope;
        QCOMPARE(scope.choices().at(1).description,
                 u"Re-translate all strings from scratch, replacing any existing translations"_s);
        QCOMPARE(AdditionalContextTranslationParameter().title(), u"Additional Context"_s);

        // The icon may be left out, and is then absent rather than an empty string.
        const TranslationParameterChoice plain{u"Plain"_s, u"No icon"_s};
        QVERIFY(!plain.icon.has_value());
    }

    void equalWritesAreSilent()
    {
        ToneTranslationParameter tone;
        QSignalSpy indexSpy(&tone, &TranslationParameter::selectedIndexChanged);
        QSignalSpy textSpy(&tone, &TranslationParameter::textValueChanged);
        QSignalSpy titleSpy(&tone, &TranslationParameter::titleChanged);
        QSignalSpy choicesSpy(&tone, &TranslationParameter::choicesChanged);

        // A new parameter already has index 0 and an empty text, so these writes change nothing
        // and must not signal.
        tone.setSelectedIndex(0);
        tone.setTextValue(QString());
        tone.setTitle(tone.title());
        QCOMPARE(indexSpy.count(), 0);
        QCOMPARE(textSpy.count(), 0);
        QCOMPARE(titleSpy.count(), 0);

        tone.setSelectedIndex(2);
        // The text value can be set on a choice parameter as well, and its change is signalled
        // just the same.
        tone.setTextValue(u"x"_s);
        QCOMPARE(indexSpy.count(), 1);
        QCOMPARE(textSpy.count(), 1);

        // A choice list always notifies, equal or not.
        tone.setChoices(tone.choices());
        QCOMPARE(choicesSpy.count(), 1);
    }

    void parametersAreSharedObjects()
    {
        const auto first = std::make_shared<ToneTranslationParameter>();
        const auto second = std::make_shared<ToneTranslationParameter>();
        // The list holds shared pointers, so a change made through it is seen through "first".
        // "second" has its own index and stays at 0.
        const TranslationParameterList list{first};
        list.first()->setSelectedIndex(1);
        QCOMPARE(first->promptSegment(), u"tone: formal"_s);
        QCOMPARE(second->selectedIndex(), 0);
    }

    void parametersTextJoinsNonEmptySegments()
    {
        const auto scope = std::make_shared<XcStringsTranslationParameter>();
        const auto tone = std::make_shared<ToneTranslationParameter>();
        const auto domain = std::make_shared<DomainTranslationParameter>();
        const auto context = std::make_shared<AdditionalContextTranslationParameter>();
        const auto note = std::make_shared<AdditionalContextTranslationParameter>();
        // Index 1 is the technical domain, while the tone stays at its default, neutral. The
        // segments follow the order of the list, and the note loses its outer spaces.
        domain->setSelectedIndex(1);
        note->setTextValue(u" keep it short "_s);

        // The scope's and the empty context's segments drop out; both notes would count.
        QCOMPARE(promptParametersText({scope, tone, domain, context, note}),
                 u"tone: neutral; domain: technical; additional context: keep it short"_s);
        // When no segment is left, the result is an empty string without stray separators.
        QCOMPARE(promptParametersText({scope, context}), QString());
        QCOMPARE(promptParametersText({}), QString());
    }
};

QTEST_GUILESS_MAIN(TestTranslationParameters)
#include "tst_TranslationParameters.moc"
