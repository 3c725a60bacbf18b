// The export step's cards stay where the pointer found them: an export changes what its card
// says, never where it or the cards below it stand, so clicks down the list land on the cards
// aimed at.
#include "Drellin/App/AppTheme.h"

#include "support/WizardTestSupport.h"

#include "Views/Wizard/ExportFixture.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;
using Constants::Language;
using namespace ExportTest;

namespace {

// Where each card of the step stands in the step, by row id.
QHash<QString, QRect> cardPlaces(const ExportSummaryView &view)
{
    QHash<QString, QRect> places;
    for (ExportCard *card : view.findChildren<ExportCard *>()) {
        if (card->isVisible())
            places.insert(card->item().id(), QRect(card->mapTo(&view, QPoint(0, 0)), card->size()));
    }
    return places;
}

// The card a button under `point` of the step belongs to, and that button; none when the point
// is on no button.
std::pair<ExportCard *, QAbstractButton *> buttonAt(ExportSummaryView &view, QPoint point)
{
    QWidget *hit = view.childAt(point);
    QAbstractButton *button = nullptr;
    for (QWidget *widget = hit; widget && widget != &view; widget = widget->parentWidget()) {
        if (!button)
            button = qobject_cast<QAbstractButton *>(widget);
        if (auto *card = qobject_cast<ExportCard *>(widget))
            return {card, button};
    }
    return {nullptr, button};
}

} // namespace

class TestExportCardsInPlace : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void init() { startAfresh(m_folder); }

    // Eight documents, the list scrolled to its middle in an active window: five clicks, each at
    // the place the next card's button had before anything was exported, export those five cards
    // in turn, and no card moves while they do.
    void clicksDownTheListLandOnTheCardsAimedAt()
    {
        ExportRun run;
        for (int i = 1; i <= 8; ++i)
            run.add(u"notes-%1.txt"_s.arg(i), "Hello world.\n\nSecond paragraph here.", std::nullopt,
                    {Language::de});
        useExportFolder(m_folder.path());
        ExportScreen screen(run);
        screen.view.resize(1180, 640);
        screen.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen.view));
        QTRY_COMPARE(screen.view.exportItems().size(), 8);
        auto *scroll = screen.view.findChild<QScrollArea *>(u"exportScroll"_s);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        QCoreApplication::processEvents();
        const int scrolled = scroll->verticalScrollBar()->value();

        // The five cards wholly in view from the top, and where their buttons are.
        const QHash<QString, QRect> before = cardPlaces(screen.view);
        const QRect viewport(scroll->viewport()->mapTo(&screen.view, QPoint(0, 0)),
                             scroll->viewport()->size());
        QList<std::pair<QString, QPoint>> aims;
        for (const ReviewTranslationExportItem &item : screen.view.exportItems()) {
            const QRect place = before.value(item.id());
            QAbstractButton *button = action(screen.view.card(item.id()), u"exportButton"_s);
            if (place.isNull() || !button || !viewport.contains(place))
                continue;
            aims.append({item.id(), button->mapTo(&screen.view, button->rect().center())});
        }
        QVERIFY2(aims.size() >= 4, qPrintable(QString::number(aims.size())));
        WizardTestSupport::grab(&screen.view, u"export-cards-before"_s);

        for (const auto &[id, point] : aims) {
            const auto [card, button] = buttonAt(screen.view, point);
            QVERIFY2(card && card->item().id() == id,
                     qPrintable(u"the click meant for "_s + id + u" lands on "_s +
                                (card ? card->item().id() : u"none"_s)));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->mapFrom(&screen.view, point));
            QTRY_VERIFY(screen.view.exportedFile(id));
            QCoreApplication::processEvents();
            QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
            const QHash<QString, QRect> after = cardPlaces(screen.view);
            for (auto place = before.cbegin(); place != before.cend(); ++place)
                QCOMPARE(after.value(place.key()), place.value());
        }
        WizardTestSupport::grab(&screen.view, u"export-cards-after"_s);
    }
};

QTEST_MAIN(TestExportCardsInPlace)
#include "tst_ExportCardsInPlace.moc"
