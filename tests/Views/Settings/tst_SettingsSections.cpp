// The settings page's model, translation memory, accuracy check, advanced and tour sections:
// what each shows, and that every change is stored at once.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Settings/AdvancedSettingRow.h"
#include "Drellin/Views/Settings/ModelCard.h"
#include "Drellin/Views/Settings/SettingsSectionCard.h"
#include "Drellin/Views/Settings/SettingsView.h"
#include "Drellin/Views/Settings/SwitchToggle.h"

#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using WizardTestSupport::click;

namespace {

// Opens a settings page and finds its parts by object name. The view is shown at once because
// isVisible() is false for the children of a hidden window, and many checks here rest on it.
struct SectionsPage
{
    explicit SectionsPage(const Settings &settings = Settings::shared())
        : view(settings, std::make_shared<PresetFolderChooser>(QString()))
    {
        view.resize(900, 1000);
        view.show();
    }
    QWidget *section(const QString &name) const { return view.findChild<QWidget *>(name); }
    ModelCard *card(const QString &id) const { return view.findChild<ModelCard *>(u"modelCard-"_s + id); }
    // The index follows the order of the rows in the section, from 0 for the window size to 4 for
    // the attempts, and gives null beyond the last one. The fields array in stepping() must keep
    // the same order.
    AdvancedSettingRow *row(int index) const
    {
        return section(u"advancedSettingsSection"_s)->findChildren<AdvancedSettingRow *>().value(index);
    }
    QString text(const QString &name) const { return view.findChild<QLabel *>(name)->text(); }
    // Brings a section into the scrolled page and saves a picture of it.
    void grab(const QString &sectionName, const QString &pictureName) const
    {
        QWidget *card = section(sectionName);
        view.findChild<QScrollArea *>()->ensureWidgetVisible(card);
        WizardTestSupport::grab(card, pictureName);
    }

    SettingsView view;
};

// Collects the ids of all selected cards, not just the first, so comparing with a list of one also
// proves that no second card is selected.
QStringList selectedModels(const SectionsPage &page)
{
    QStringList selected;
    for (ModelCard *card : page.view.modelCards()) {
        if (card->isSelected())
            selected << card->model().id;
    }
    return selected;
}

// Stores as many entries for a pair as its count says. The number and the target language make
// each source text different: a count of 2 for "de" gives "Unit 0 of de" and "Unit 1 of de",
// stored with "[de] 0" and "[de] 1". The total on the page is therefore the sum of the counts.
void fillMemory(const QList<TMLanguagePair> &pairs)
{
    TranslationMemoryManager &memory = TranslationMemoryManager::shared();
    for (const TMLanguagePair &pair : pairs) {
        for (int i = 0; i < pair.count; ++i) {
            memory.store(u"Unit %1 of %2"_s.arg(i).arg(pair.target), u"[%1] %2"_s.arg(pair.target).arg(i),
                         pair.source, pair.target, 9, {}, {}, {}, 1);
        }
    }
}

} // namespace

// The cases click in a page and then read Settings::shared() or open a second page, so they check
// what was stored and not just what the first page displays.
class TestSettingsSections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    // Runs before each case and each data row. The settings and the memory are shared by the whole
    // process, so a choice made in one case would otherwise be the starting point of the next.
    void init()
    {
        Settings::setShared(Settings());
        TranslationMemoryManager::shared().clearAll();
    }

    void theChosenModelIsStoredAtOnce()
    {
        SectionsPage page;
        QCOMPARE(selectedModels(page), QStringList{u"gpt-5.4-mini"_s});
        QVERIFY(page.card(u"gpt-5.4-mini"_s)->findChild<QWidget *>(u"recommendedBadge"_s));
        QVERIFY(!page.card(u"gpt-5.4"_s)->findChild<QWidget *>(u"recommendedBadge"_s));
        // Cost fills the other way round from the price score.
        const QList<QList<int>> dots = {{5, 3, 1}, {4, 4, 2}, {3, 5, 4}};
        // Each entry of dots lists speed, intelligence and cost for the card at the same place.
        // The third card, for example, has to fill 3, 5 and 4 dots. A change in the order of the
        // cards needs the same change in the list.
        for (int i = 0; i < page.view.modelCards().size(); ++i) {
            ModelCard *card = page.view.modelCards().at(i);
            // The extra parentheses are needed: the preprocessor does not treat braces as
            // grouping, so the commas in the list would split it into several macro arguments.
            QCOMPARE((QList<int>{card->filledDots(u"speed"_s), card->filledDots(u"intelligence"_s),
                                 card->filledDots(u"cost"_s)}),
                     dots.at(i));
        }
        page.grab(u"modelSelectionSection"_s, u"settings-models"_s);

        QSignalSpy changed(&page.view, &SettingsView::settingsChanged);
        // This card is already selected, so the click must not announce a change. The count is
        // checked before another model is picked.
        click(page.card(u"gpt-5.4-mini"_s));
        QCOMPARE(changed.count(), 0);
        click(page.card(u"gpt-5.4"_s));
        QCOMPARE(selectedModels(page), QStringList{u"gpt-5.4"_s});
        QCOMPARE(Settings::shared().model, u"gpt-5.4"_s);
        // Both cards own a check mark, and selecting only shows or hides it. That is why it can be
        // looked up on the card that is not selected as well.
        QVERIFY(page.card(u"gpt-5.4"_s)->findChild<SymbolView *>(u"selectedCheck"_s)->isVisible());
        QVERIFY(!page.card(u"gpt-5.4-mini"_s)->findChild<SymbolView *>(u"selectedCheck"_s)->isVisible());

        // A page opened again shows the stored choice.
        SectionsPage reopened;
        QCOMPARE(selectedModels(reopened), QStringList{u"gpt-5.4"_s});
    }

    void aModelOutsideTheCatalogueSelectsNoCard()
    {
        // The model is put into the shared settings directly, since no card could be clicked to
        // choose it.
        Settings settings;
        settings.model = u"gpt-4o"_s;
        Settings::setShared(settings);
        SectionsPage page;
        QCOMPARE(selectedModels(page), QStringList());
        // Changing another setting makes the page store its settings. The model id without a card
        // must come through that unchanged and not be replaced by one from the catalogue.
        page.view.setBacktranslationEnabled(false);
        QCOMPARE(Settings::shared().model, u"gpt-4o"_s);
    }

    // Back-translation is paid for: the text names the model it is sent to and follows a new choice.
    void accuracyCheckTellsWhatItCosts()
    {
        SectionsPage page;
        // Reads the label anew on each call, because its text changes when another model is
        // clicked.
        const auto info = [&page] {
            return page.section(u"accuracyCheckInfo"_s)->findChild<QLabel *>()->text();
        };
        QVERIFY(info().contains(u"by GPT-5.4 mini, the model chosen"_s));
        QVERIFY(info().contains(u"one more request per unit"_s));
        QVERIFY(!info().contains(u"local model"_s) && !info().contains(u"no API cost"_s));
        click(page.card(u"gpt-5.4"_s));
        QVERIFY(info().contains(u"by GPT-5.4, the model chosen"_s));
        page.grab(u"backtranslationSection"_s, u"settings-accuracy-check-cost"_s);

        Settings outside;
        outside.model = u"gpt-4o"_s;
        Settings::setShared(outside);
        SectionsPage other;
        // A model without a card has no display name to show, so the text carries the bare id. The
        // comma in the pattern makes sure that the name ends there.
        QVERIFY(other.section(u"accuracyCheckInfo"_s)->findChild<QLabel *>()->text().contains(u"by gpt-4o,"_s));
    }

    void switchesAreStoredAtOnce()
    {
        SectionsPage page;
        auto *memory = page.view.findChild<SwitchToggle *>(u"translationMemorySwitch"_s);
        auto *accuracy = page.view.findChild<SwitchToggle *>(u"backtranslationSwitch"_s);
        // Both switches start on, as the default settings from init() have them, so one click
        // turns each of them off.
        QVERIFY(memory->isChecked() && accuracy->isChecked());
        click(memory);
        QVERIFY(!Settings::shared().translationMemoryEnabled);
        // Each switch must store its own setting only: the accuracy check is still on after the
        // memory was switched off.
        QVERIFY(Settings::shared().backtranslationEnabled);
        click(accuracy);
        QVERIFY(!Settings::shared().backtranslationEnabled);
        page.grab(u"backtranslationSection"_s, u"settings-accuracy-check"_s);

        SectionsPage reopened;
        QVERIFY(!reopened.view.findChild<SwitchToggle *>(u"translationMemorySwitch"_s)->isChecked());
        QVERIFY(!reopened.view.findChild<SwitchToggle *>(u"backtranslationSwitch"_s)->isChecked());
    }

    // The last two columns give the state of the buttons after the click. The button that would
    // lead past a bound is disabled, so a window size of 2000 turns plus off and one of 100 turns
    // minus off.
    void stepping_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("minusEnabled");
        QTest::addColumn<bool>("plusEnabled");
        // Rows: window size, batch size, concurrency, score threshold, attempts.
        QTest::newRow("window size up to its bound") << 0 << 1900 << true << 2000 << true << false;
        // The window size moves by 100, so 200 becomes 100, its lower bound.
        QTest::newRow("window size down to its bound") << 0 << 200 << false << 100 << false << true;
        // A full step would give 50, which is below the range, so the value stops at 100.
        QTest::newRow("window size off the grid stops at the bound")
            << 0 << 150 << false << 100 << false << true;
        // A step down from 5000 would give 4900, still above the range, so the value is brought to
        // 2000 in a single click.
        QTest::newRow("window size above the range comes back into it")
            << 0 << 5000 << false << 2000 << true << false;
        // Zero lies below the range. One step up gives 1, the lower bound, and minus is disabled
        // there.
        QTest::newRow("batch size of zero steps up to one") << 1 << 0 << true << 1 << false << true;
        // 9 lies inside the range, so this is the row in which both buttons stay enabled.
        QTest::newRow("concurrency down") << 2 << 10 << false << 9 << true << true;
        QTest::newRow("score threshold up to ten") << 3 << 9 << true << 10 << true << false;
        QTest::newRow("attempts down to one") << 4 << 2 << false << 1 << false << true;
    }
    void stepping()
    {
        QFETCH(int, row);
        QFETCH(int, stored);
        QFETCH(bool, plus);
        QFETCH(int, expected);
        QFETCH(bool, minusEnabled);
        QFETCH(bool, plusEnabled);
        // Pointers to members let one body serve all five settings, with the row number choosing
        // both the stepper and the field it stores to.
        int Settings::*fields[] = {&Settings::windowSize, &Settings::batchSize, &Settings::concurrencyLimit,
                                   &Settings::scoreThreshold, &Settings::maxAttempts};
        Settings settings;
        // The index binds tighter than the member access, so this sets the field that fields[row]
        // points to.
        settings.*fields[row] = stored;
        // Only the page is given these settings, while the shared ones still hold the defaults
        // from init(). The value compared in the last line must therefore have been stored by the
        // click.
        SectionsPage page(settings);
        // The section starts closed and its rows are hidden, so it has to be opened before a
        // button can be clicked.
        click(page.section(u"advancedSettingsSection"_s)->findChild<ScaleButton *>(u"sectionHeader"_s));
        AdvancedSettingRow *stepper = page.row(row);
        QVERIFY(stepper->isVisible());
        // A value outside the range, such as 5000 or 0, is shown as it was stored. It is brought
        // into the range only by a step.
        QCOMPARE(stepper->value(), stored);
        click(plus ? stepper->plusButton() : stepper->minusButton());
        QCOMPARE(stepper->value(), expected);
        QCOMPARE(stepper->findChild<QLabel *>(u"stepperValue"_s)->text(), QString::number(expected));
        QCOMPARE(stepper->minusButton()->isEnabled(), minusEnabled);
        QCOMPARE(stepper->plusButton()->isEnabled(), plusEnabled);
        QCOMPARE(Settings::shared().*fields[row], expected);
    }

    void advancedSectionOpensResetsAndCloses()
    {
        Settings settings(u""_s, u"gpt-5.4"_s, 0.4, 2000, {}, std::nullopt, 20, 3, 5, 7, 1200, false, false);
        Settings::setShared(settings);
        SectionsPage page;
        // The cast is not checked at run time, so the widget with this name has to be a
        // SettingsSectionCard.
        auto *card = static_cast<SettingsSectionCard *>(page.section(u"advancedSettingsSection"_s));
        auto *chevron = card->findChild<SymbolView *>(u"sectionChevron"_s);
        QVERIFY(!page.view.isAdvancedExpanded());
        QVERIFY(!page.row(0)->isVisible());
        // The chevron tells the state by its rotation: 0 while the section is closed and 180 while
        // it is open.
        QCOMPARE(chevron->rotation(), 0);
        page.grab(u"advancedSettingsSection"_s, u"settings-advanced-collapsed"_s);

        click(card->headerButton());
        QVERIFY(page.view.isAdvancedExpanded());
        QVERIFY(page.row(4)->isVisible());
        QCOMPARE(chevron->rotation(), 180);
        page.grab(u"advancedSettingsSection"_s, u"settings-advanced"_s);

        click(page.view.findChild<ScaleButton *>(u"resetAdvancedButton"_s));
        // Copied from the starting settings with just the five stepper values replaced. Comparing
        // the whole object shows that the reset leaves the model and the other settings alone.
        Settings expected = settings;
        expected.windowSize = 500;
        expected.batchSize = 10;
        expected.concurrencyLimit = 10;
        expected.scoreThreshold = 8;
        expected.maxAttempts = 3;
        QCOMPARE(Settings::shared(), expected);
        QCOMPARE(page.row(0)->value(), 500);
        // Resetting changes the values only. The section stays open until its header is clicked
        // again.
        QVERIFY(page.view.isAdvancedExpanded());

        click(card->headerButton());
        QVERIFY(!page.row(0)->isVisible());
        QCOMPARE(chevron->rotation(), 0);
    }

    void memoryFigures_data()
    {
        QTest::addColumn<QList<TMLanguagePair>>("pairs");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("pairCaption");
        QTest::addColumn<QStringList>("rows");
        // The caption is left empty here because the figure for pairs is hidden and its text is
        // not compared.
        QTest::newRow("empty") << QList<TMLanguagePair>() << u"0"_s << QString() << QStringList();
        QTest::newRow("one pair, one translation")
            << QList<TMLanguagePair>{{u"en-US"_s, u"de"_s, 1}} << u"1"_s << u"language pair"_s
            << QStringList{u"EN-US \u2192 DE: 1 entry"_s};
        // The counts fall from 7 for "de" to 1 for "sv", so no two pairs tie and their order is
        // fixed. The total of 28 is the sum over all seven pairs, although only the five largest
        // are listed.
        QList<TMLanguagePair> seven;
        const QStringList targets = {u"de"_s, u"fr"_s, u"ja"_s, u"it"_s, u"es-ES"_s, u"nl"_s, u"sv"_s};
        for (int i = 0; i < targets.size(); ++i)
            seven.append({u"en-US"_s, targets.at(i), 7 - i});
        QTest::newRow("seven pairs, five listed")
            << seven << u"28"_s << u"language pairs"_s
            << QStringList{u"EN-US \u2192 DE: 7 entries"_s, u"EN-US \u2192 FR: 6 entries"_s,
                           u"EN-US \u2192 JA: 5 entries"_s, u"EN-US \u2192 IT: 4 entries"_s,
                           u"EN-US \u2192 ES-ES: 3 entries"_s};
    }
    void memoryFigures()
    {
        QFETCH(QList<TMLanguagePair>, pairs);
        QFETCH(QString, total);
        QFETCH(QString, pairCaption);
        QFETCH(QStringList, rows);
        fillMemory(pairs);
        SectionsPage page;
        // The memory is read off the window's thread.
        QTRY_COMPARE(page.text(u"storedTranslationsNumber"_s), total);
        // From here on nothing is waited for: the checks rely on the other figures being on the
        // page once the total is. This caption stays plural even for a single translation, unlike
        // the one for pairs.
        QCOMPARE(page.text(u"storedTranslationsCaption"_s), u"stored translations"_s);
        // The number and its caption share a parent widget, which is hidden as a whole when the
        // memory is empty.
        QWidget *pairFigure = page.view.findChild<QLabel *>(u"languagePairsNumber"_s)->parentWidget();
        QCOMPARE(pairFigure->isVisible(), !pairs.isEmpty());
        if (!pairs.isEmpty()) {
            QCOMPARE(page.text(u"languagePairsNumber"_s), QString::number(pairs.size()));
            QCOMPARE(page.text(u"languagePairsCaption"_s), pairCaption);
        }
        // Joins codes and count of each row into one string, such as "EN-US → DE: 7 entries" with
        // a colon after the codes. Comparing the lists then checks the order and the number of
        // rows along with their text.
        QStringList shown;
        for (QWidget *row : page.view.findChildren<QWidget *>(u"languagePairRow"_s)) {
            shown << row->findChild<QLabel *>(u"languagePairCodes"_s)->text() + u": "_s +
                         row->findChild<QLabel *>(u"languagePairCount"_s)->text();
        }
        QCOMPARE(shown, rows);
        QCOMPARE(page.section(u"languagePairList"_s)->isVisible(), !pairs.isEmpty());
        QCOMPARE(page.section(u"clearMemoryButton"_s)->isVisible(), !pairs.isEmpty());
        QVERIFY(!page.section(u"translationMemoryNotice"_s)->isVisible());
        if (pairs.size() > 1)
            page.grab(u"translationMemorySection"_s, u"settings-memory"_s);
    }

    void clearingAsksFirst()
    {
        fillMemory({{u"en-US"_s, u"de"_s, 2}});
        SectionsPage page;
        QTRY_COMPARE(page.text(u"storedTranslationsNumber"_s), u"2"_s);
        // Presses the button with the given text in the open confirmation. It is called after the
        // click on the clear button has returned, so the page must not block while the box is
        // open. A failed QVERIFY in here leaves only the lambda, though the case is still marked
        // as failed.
        const auto answer = [&page](const QString &text) {
            QMessageBox *box = page.view.clearConfirmation();
            QVERIFY(box && box->isVisible());
            QCOMPARE(box->windowTitle(), u"Clear Translation Memory"_s);
            QCOMPARE(box->text(),
                     u"This will permanently delete all stored translations. This cannot be undone."_s);
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == text) {
                    button->click();
                    return;
                }
            }
            QFAIL(qPrintable(u"no button "_s + text));
        };

        // Switched off, the memory still shows what it holds and can be cleared.
        page.view.setTranslationMemoryEnabled(false);
        click(page.view.findChild<ScaleButton *>(u"clearMemoryButton"_s));
        answer(u"Cancel"_s);
        // The store is asked as well as the label, since an unchanged figure alone would not prove
        // that the entries are still there.
        QCOMPARE(TranslationMemoryManager::shared().stats().totalEntries, 2);
        QCOMPARE(page.text(u"storedTranslationsNumber"_s), u"2"_s);

        click(page.view.findChild<ScaleButton *>(u"clearMemoryButton"_s));
        // The picture is taken while the box is open, so this has to come before the answer that
        // closes it.
        WizardTestSupport::grabWithDialog(&page.view, page.view.clearConfirmation(),
                                          u"settings-clear-memory"_s);
        answer(u"Clear All"_s);
        // The figure may reach zero only after the memory has been read again, so it is waited
        // for. The button and the list are checked after that.
        QTRY_COMPARE(page.text(u"storedTranslationsNumber"_s), u"0"_s);
        QCOMPARE(TranslationMemoryManager::shared().stats().totalEntries, 0);
        QVERIFY(!page.section(u"clearMemoryButton"_s)->isVisible());
        QVERIFY(!page.section(u"languagePairList"_s)->isVisible());
    }

    void restartTourResetsEveryTourAndCloses()
    {
        // Marks all built-in tours as completed first, so that the false values found at the end
        // must come from the restart.
        for (const QString &tour : CoachMarkTourViewModel::builtInTourIDs())
            UserDefaults::standard().setBool(CoachMarkTourViewModel::completionKey(tour), true);
        SectionsPage page;
        page.grab(u"tourSection"_s, u"settings-tour"_s);
        QSignalSpy closed(&page.view, &SettingsView::closeRequested);
        // Attached after the page is built, so the count covers what the click posts: one
        // notification for all tours together, not one for each.
        QSignalSpy posted(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
        click(page.view.findChild<ScaleButton *>(u"restartTourButton"_s));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(posted.count(), 1);
        QCOMPARE(posted.first().first().toString(), CoachMarkTourViewModel::startCoachMarkTour);
        // The reset has to leave a stored false. A value that is merely absent would be an empty
        // optional, which does not equal optional(false).
        for (const QString &tour : CoachMarkTourViewModel::builtInTourIDs())
            QCOMPARE(UserDefaults::standard().boolean(CoachMarkTourViewModel::completionKey(tour)),
                     std::optional(false));
    }
};

QTEST_MAIN(TestSettingsSections)
#include "tst_SettingsSections.moc"
