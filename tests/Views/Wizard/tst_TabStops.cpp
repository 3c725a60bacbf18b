// Every place the Tab key stops on each step of the wizard, and on the settings page, shows that
// it holds the focus: the window's picture where it lies changes when it gets the focus.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Wizard/ExportCard.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"
#include "Drellin/Views/Wizard/TranslationView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "ViewModels/ScriptedParlvane.h"
#include "Views/Wizard/WizardAtRun.h"
#include "support/WizardTestSupport.h"
#include "support/WorkingFileFixtures.h"

#include <QApplication>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

namespace {

enum class TabbedScreen : quint8 { files, languages, translating, review, exportStep, settings };

QString nameOf(const QWidget *widget)
{
    return QString::fromLatin1(widget->metaObject()->className()) + u" \""_s + widget->objectName() + u'"';
}

// Whether the window looks different where `widget` lies while the widget holds the focus that
// Tab gave it than once the focus has gone from it; the focus is given back.
bool showsFocus(QWidget *widget)
{
    const bool shown = WizardTestSupport::showsFocusRing(widget);
    widget->setFocus(Qt::TabFocusReason);
    return shown;
}

// Presses Tab from the first stop round the window's whole chain, or `most` times; the stops that
// show no focus, by name.
QStringList unmarkedTabStops(QWidget *window, int most = 80)
{
    QStringList unmarked;
    QSet<QWidget *> seen;
    window->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    for (int step = 0; step < most; ++step) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || seen.contains(focus))
            break;
        seen.insert(focus);
        if (!showsFocus(focus))
            unmarked.append(nameOf(focus));
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return unmarked;
}

// The translating step over a run whose job the test never ends.
struct TabbedTranslation
{
    TabbedTranslation()
    {
        state->setFiles({WorkingFileFixtures::fileWithWorkingFile(u"Tabbed"_s, 3)});
        state->setSelectedLanguages({Language::de});
        model = std::make_unique<TranslationViewModel>(
            state, &builds, client, [] {}, [] {}, [] {});
        view = std::make_unique<TranslationView>(model.get());
        view->resize(1280, 790);
        view->show();
    }
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    WorkingFileBuilds builds{state.get()};
    std::shared_ptr<ScriptedParlvane> client{std::make_shared<ScriptedParlvane>()};
    std::unique_ptr<TranslationViewModel> model;
    std::unique_ptr<TranslationView> view;
};

} // namespace

Q_DECLARE_METATYPE(TabbedScreen)

class TestTabStops : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // Nothing moves between the two pictures of a stop.
        AppAnimation::setReduceMotion(true);
        WizardTestSupport::skipTours();
    }

    void everyTabStopShowsItsFocus_data()
    {
        QTest::addColumn<TabbedScreen>("screen");
        QTest::newRow("files") << TabbedScreen::files;
        QTest::newRow("languages") << TabbedScreen::languages;
        QTest::newRow("translating") << TabbedScreen::translating;
        QTest::newRow("review") << TabbedScreen::review;
        QTest::newRow("export") << TabbedScreen::exportStep;
        QTest::newRow("settings") << TabbedScreen::settings;
    }
    void everyTabStopShowsItsFocus()
    {
        QFETCH(TabbedScreen, screen);
        std::unique_ptr<TabbedTranslation> translating;
        std::unique_ptr<WizardAtRun> tabbed;
        QWidget *window = nullptr;
        if (screen == TabbedScreen::translating) {
            translating = std::make_unique<TabbedTranslation>();
            window = translating->view.get();
            QTRY_COMPARE(translating->client->calls.size(), 1);
        } else {
            tabbed = std::make_unique<WizardAtRun>();
            window = tabbed->window.get();
            TranslationWizard *wizard = tabbed->wizard();
            switch (screen) {
            case TabbedScreen::languages:
                wizard->wizardViewModel()->setCurrentStep(WizardStep::languages);
                break;
            case TabbedScreen::review:
                QVERIFY(tabbed->review());
                break;
            case TabbedScreen::exportStep:
                QVERIFY(tabbed->exportStep());
                break;
            case TabbedScreen::settings:
                wizard->setShowSettings(true);
                break;
            default:
                break;
            }
        }
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The step's entrance plays on a picture of it: the live step is what is looked at.
        QTRY_VERIFY(window->findChildren<SnapshotCover *>().isEmpty());
        const QStringList unmarked = unmarkedTabStops(window);
        // The stops a person might not have seen marked before: the page's text and its menu.
        const QString name = u"tab-stops-"_s + QString::fromLatin1(QTest::currentDataTag());
        if (screen == TabbedScreen::review) {
            for (const char *kind : {"TranslationTextView", "QComboBox"}) {
                for (QWidget *stop : window->findChildren<QWidget *>()) {
                    if (stop->metaObject()->className() == QByteArray(kind) && stop->isVisible() &&
                        (stop->focusPolicy() & Qt::TabFocus)) {
                        stop->setFocus(Qt::TabFocusReason);
                        WizardTestSupport::grab(window, name + u'-' + QString::fromLatin1(kind));
                        break;
                    }
                }
            }
        }
        WizardTestSupport::grab(window, name);
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(u", "_s)));
    }

    // Tab goes down the export step as it is shown: the rows top to bottom, each row's buttons
    // left to right, then the footer's.
    void theExportStepIsTabbedTopToBottom()
    {
        WizardAtRun at;
        QWidget *window = at.window.get();
        ExportSummaryView *step = at.exportStep();
        QVERIFY(step);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY(window->findChildren<SnapshotCover *>().isEmpty());

        // Where a stop is shown: how far down its row (a card, or the footer) is, then how far
        // along the row the stop is.
        const auto place = [step](QWidget *stop) {
            QWidget *row = stop;
            while (row != step && !qobject_cast<ExportCard *>(row) && row->objectName() != u"exportFooter"_s)
                row = row->parentWidget();
            return std::pair(row->mapTo(step, QPoint()).y(), stop->mapTo(step, QPoint()).x());
        };
        QList<std::pair<int, int>> places;
        QStringList names;
        QSet<QWidget *> seen;
        window->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(window, Qt::Key_Tab);
        for (QWidget *focus = QApplication::focusWidget(); focus && !seen.contains(focus);
             focus = QApplication::focusWidget()) {
            seen.insert(focus);
            if (step->isAncestorOf(focus)) {
                places.append(place(focus));
                names.append(nameOf(focus) + u" at "_s + QString::number(places.last().first) + u","_s +
                             QString::number(places.last().second));
            }
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QVERIFY2(places.size() >= 4, qPrintable(names.join(u", "_s)));
        QVERIFY2(std::is_sorted(places.cbegin(), places.cend()), qPrintable(names.join(u", "_s)));
    }
};

QTEST_MAIN(TestTabStops)
#include "tst_TabStops.moc"
