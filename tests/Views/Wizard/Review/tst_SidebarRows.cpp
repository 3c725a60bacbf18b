/*
 * Checks how the review sidebar's row delegate shows a unit, once by its source text and once by
 * its translation. Both tests are table driven: Qt runs the slot once per row of its _data slot.
 * The source test compares the text computed by unitGeometry, then shows the same unit in a real
 * list view and grabs it. The translation test needs no window: it asks for the tooltip at the
 * status mark and paints rows into images to compare them.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Views/Wizard/Review/SidebarListModel.h"
#include "Drellin/Views/Wizard/Review/SidebarRowDelegate.h"

#include "support/WizardTestSupport.h"

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QtTest>

using namespace Qt::StringLiterals;

// The sidebar draws a unit's source on one line: a catalogue string of several lines shows its
// first line cut with an ellipsis, never two half-cut lines.
class TestSidebarRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt calls this once before the first test, so geometry and painting are all done under the
    // same theme.
    void initTestCase() { AppTheme::apply(*qApp); }

    void aSourceOfSeveralLinesShowsItsFirstLineCut_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one line") << u"Save your work"_s << u"Save your work"_s;
        QTest::newRow("LF") << u"Welcome back!\nYour files are safe."_s << u"Welcome back!\u2026"_s;
        // The two spaces and the carriage return before the break are dropped as well, so the
        // ellipsis directly follows "one".
        QTest::newRow("CR LF, spaces before the break") << u"Line one  \r\nLine two"_s << u"Line one\u2026"_s;
        QTest::newRow("line separator") << u"Top\u2028Bottom"_s << u"Top\u2026"_s;
        QTest::newRow("leading blank lines are trimmed") << u"\n\nHello\nthere"_s << u"Hello\u2026"_s;
    }

    void aSourceOfSeveralLinesShowsItsFirstLineCut()
    {
        QFETCH(QString, source);
        QFETCH(QString, shown);
        const auto file =
            std::make_shared<File>(u"Localizable.xcstrings"_s, QUrl::fromLocalFile(u"/x.xcstrings"_s));
        SidebarItem::Unit unit{
            XLIFFUnitContext(file, Constants::Language::de, 0, 0, source, u"Übersetzt"_s, u"key"_s)};
        // Wide enough for the samples' first lines to fit whole, so here an ellipsis stands for
        // dropped lines, not for lack of width.
        const QRect row(0, 0, 320, 36);
        const SidebarRowDelegate::UnitGeometry geometry = SidebarRowDelegate::unitGeometry(unit, row);
        QCOMPARE(geometry.shownText, shown);

        // In a narrow row the first line itself is cut, still on one line.
        const QString narrow = SidebarRowDelegate::unitGeometry(unit, QRect(0, 0, 90, 36)).shownText;
        QVERIFY2(!narrow.contains(u'\n') && !narrow.contains(u'\r') && !narrow.contains(QChar::LineSeparator),
                 qPrintable(narrow));

        SidebarListModel model;
        model.setItems({SidebarItem{unit}});
        QListView list;
        SidebarRowDelegate delegate;
        list.setItemDelegate(&delegate);
        list.setModel(&model);
        list.resize(row.width(), 60);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        WizardTestSupport::grab(&list, u"sidebar-row-"_s +
                                           QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    // A unit whose translation was emptied (or is white space only) has none: its row shows it as
    // never translated, not by the score its former text was given.
    void aBlankTranslationShowsAsNotTranslated_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<bool>("translated");
        QTest::newRow("emptied") << QString() << false;
        QTest::newRow("spaces") << u"  "_s << false;
        QTest::newRow("line break") << u"\n"_s << false;
        QTest::newRow("translated") << u"Speichern"_s << true;
    }

    void aBlankTranslationShowsAsNotTranslated()
    {
        QFETCH(QString, translation);
        QFETCH(bool, translated);
        const auto file = std::make_shared<File>(u"notes.txt"_s, QUrl::fromLocalFile(u"/notes.txt"_s));
        // Builds the same unit with a chosen score, so two rows made in one run differ in nothing
        // else.
        const auto row = [&](qint64 score) {
            SidebarItem::Unit unit{
                XLIFFUnitContext(file, Constants::Language::de, 0, 0, u"Save"_s, translation, u"1"_s)};
            unit.unit.score = score;
            return unit;
        };
        // Paints through the delegate alone, onto a fixed black ground, so two images are equal
        // exactly when the delegate drew the same pixels.
        const auto painted = [](const SidebarItem::Unit &unit) {
            SidebarListModel model;
            model.setItems({SidebarItem{unit}});
            QImage image(320, 36, QImage::Format_ARGB32);
            image.fill(Qt::black);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = image.rect();
            SidebarRowDelegate().paint(&painter, option, model.index(0, 0));
            return image;
        };
        const QRect rect(0, 0, 320, 36);
        // The tooltip depends on the position, so the point is taken from the geometry of the same
        // unit and rectangle.
        const QPoint status = SidebarRowDelegate::unitGeometry(row(9), rect).status.center().toPoint();
        QCOMPARE(SidebarRowDelegate::toolTipAt(SidebarItem{row(9)}, rect, status),
                 translated ? u"Score: 9/10"_s : u"Missing translation"_s);
        // With a blank translation, scores 9 and -1 must paint alike, which shows that the score
        // is ignored; with "Speichern" the two images must differ.
        QCOMPARE(painted(row(9)) == painted(row(-1)), !translated);
    }
};

QTEST_MAIN(TestSidebarRows)
#include "tst_SidebarRows.moc"
