/*
 * Checks which strategy the factory returns for the JSON text types and how a configuration shapes
 * the string catalogue one. A table pairs parameter lists with the expected untranslatedOnly()
 * value; the other test looks at the concrete type and at object identity.
 */
#include "Drellin/Models/Configuration.h"
#include "Drellin/Utilities/TranslationParameters/ToneTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/XcStringsTranslationParameter.h"
#include "Drellin/Utilities/XLIFFStrategies/AppStoreConnectXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/GoogleDocXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"

#include <QtTest>

using Constants::TextMimeType;

namespace {

// Index 1 is the choice that the table expects to turn untranslatedOnly off.
std::shared_ptr<XcStringsTranslationParameter> scope(int selectedIndex)
{
    auto parameter = std::make_shared<XcStringsTranslationParameter>();
    parameter->setSelectedIndex(selectedIndex);
    return parameter;
}

} // namespace

class TestJSONStrategyFactory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With no configuration, or with a list that holds no scope parameter, the strategy must fall
    // back to untranslatedOnly being true.
    void catalogueScopeComesFromTheFirstScopeParameter_data()
    {
        QTest::addColumn<bool>("withConfiguration");
        QTest::addColumn<TranslationParameterList>("parameters");
        QTest::addColumn<bool>("untranslatedOnly");
        QTest::newRow("no configuration") << false << TranslationParameterList{} << true;
        QTest::newRow("no scope parameter")
            << true << TranslationParameterList{std::make_shared<ToneTranslationParameter>()} << true;
        QTest::newRow("translate all") << true << TranslationParameterList{scope(1)} << false;
        // Index 1 comes first here, so the result must equal that of the row where it stands
        // alone; the second entry must not override it.
        QTest::newRow("first of two decides")
            << true << TranslationParameterList{scope(1), scope(0)} << false;
    }

    void catalogueScopeComesFromTheFirstScopeParameter()
    {
        QFETCH(bool, withConfiguration);
        QFETCH(TranslationParameterList, parameters);
        QFETCH(bool, untranslatedOnly);
        // Stays null for the first row, so the factory is also called with an empty configuration
        // pointer.
        std::shared_ptr<Configuration> configuration;
        if (withConfiguration) {
            configuration = std::make_shared<Configuration>();
            configuration->setTranslationParameters(parameters);
        }
        const auto strategy = std::dynamic_pointer_cast<XcStringsXLIFFStrategy>(
            XLIFFStrategyFactory::strategy(TextMimeType::xcstrings, configuration));
        QVERIFY(strategy);
        QCOMPARE(strategy->untranslatedOnly(), untranslatedOnly);
    }

    void everyJSONKindHasItsOwnNewStrategy()
    {
        QVERIFY(std::dynamic_pointer_cast<AppStoreConnectXLIFFStrategy>(
            XLIFFStrategyFactory::strategy(TextMimeType::appStoreConnect)));
        const auto first = XLIFFStrategyFactory::strategy(TextMimeType::googleDoc);
        const auto second = XLIFFStrategyFactory::strategy(TextMimeType::googleDoc);
        QVERIFY(std::dynamic_pointer_cast<GoogleDocXLIFFStrategy>(first));
        // Both pointers are still held here, so different addresses prove two objects and not one
        // address used again.
        QVERIFY(first != second);
    }
};

QTEST_GUILESS_MAIN(TestJSONStrategyFactory)
#include "tst_JSONStrategyFactory.moc"
