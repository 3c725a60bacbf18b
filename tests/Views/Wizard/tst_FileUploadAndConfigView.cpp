/*
 * Exercises the upload screen as a user would: files come in through a fake picker, by a drop or
 * straight into the model, and the checks read what the rows then show. UploadScreen joins a
 * model, a picker and the view, so that a test can act on one side and look at the other. Widgets
 * are found by object name, and pickers and option cards by a property as well, so a renamed one
 * breaks these tests. What needs a turn of the event loop, such as an import or an animation, is
 * awaited with the QTRY macros; what is due at once is compared directly.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Wizard/FileUploadAndConfigView.h"
#include "Drellin/Views/Wizard/GuidanceCard.h"
#include "Drellin/Views/Components/IconButton.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include "support/ScratchFolder.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

using namespace BrandColors;
using namespace Qt::StringLiterals;
using WizardTestSupport::click;
using WizardTestSupport::grab;

namespace {

// The screen at a usual window size over a model the test can read.
struct UploadScreen
{
    // The default picker hands back no files, which is how a cancelled dialog looks to the screen.
    // With ownModel the view is given a null model and has to make its own; the model member here
    // then stays unconnected, so such a test must read view.viewModel() instead.
    explicit UploadScreen(
        std::shared_ptr<FixedFilePicker> filePicker = std::make_shared<FixedFilePicker>(QList<QUrl>{}),
        bool ownModel = false)
        : picker(std::move(filePicker))
        , view(ownModel ? nullptr : &model, picker)
    {
        view.resize(1180, 900);
        view.show();
    }
    // The order of these members matters: the view is built from the model's address and the
    // picker member, so both must exist before it, and it is destroyed before either of them.
    FileUploadViewModel model;
    std::shared_ptr<FixedFilePicker> picker;
    FileUploadAndConfigView view;

    // Leaves out hidden rows and sorts by vertical position, because findChildren follows the
    // order of the child objects and not the order on screen. The result holds only for the moment
    // of the call, so a test that waits for rows must call it again.
    QList<QWidget *> rows() const
    {
        QList<QWidget *> shown;
        for (QWidget *row : view.findChildren<QWidget *>(u"fileRow"_s))
            if (row->isVisibleTo(&view))
                shown.append(row);
        std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        return shown;
    }
    // An index past the end gives null, not an assertion.
    QWidget *row(int index) const { return rows().value(index); }
    QStringList rowNames() const
    {
        QStringList names;
        for (QWidget *row : rows())
            names << row->findChild<ElidedLabel *>(u"fileName"_s)->text();
        return names;
    }
    QAbstractButton *browse() const { return view.findChild<QAbstractButton *>(u"browseFilesButton"_s); }
};

// Tries a plain label first, then an elided one, since the screen uses both. A missing label gives
// a text such as "<missing readyLine>", so that a comparison fails with the name in its message
// and no null pointer is followed.
QString labelText(QWidget *parent, const QString &name)
{
    if (auto *label = parent->findChild<QLabel *>(name))
        return label->text();
    if (auto *elided = parent->findChild<ElidedLabel *>(name))
        return elided->text();
    return u"<missing %1>"_s.arg(name);
}

// False for a widget that doesn't exist as well as for one that is hidden, so !shows() accepts
// either. Visibility is judged up to the given parent only, so it doesn't depend on the window
// being on screen.
bool shows(QWidget *parent, const QString &name)
{
    QWidget *widget = parent->findChild<QWidget *>(name);
    return widget && widget->isVisibleTo(parent);
}

// Matches the card's key, which can differ from its label: the card labelled Casual has the key
// "friendly". Null when the row has no such card.
QAbstractButton *optionCard(QWidget *row, const QString &key)
{
    for (auto *card : row->findChildren<QAbstractButton *>(u"optionCard"_s))
        if (card->property("optionKey").toString() == key)
            return card;
    return nullptr;
}

// Tests that have a local variable or a column named picker must call this as ::picker, or the
// local one hides it.
QWidget *picker(QWidget *row, const QString &title)
{
    for (auto *section : row->findChildren<QWidget *>(u"optionPicker"_s))
        if (section->property("title").toString() == title)
            return section;
    return nullptr;
}

// Sends a drag or a drop to a widget; the application hands it up to the screen that takes drops.
bool sendDrag(QWidget *target, QEvent::Type type, const QMimeData &mime)
{
    const QPoint point = target->rect().center();
    if (type == QEvent::DragEnter) {
        QDragEnterEvent event(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    // A leave event has no acceptance to report, so the result is a plain true and the MIME data
    // isn't used.
    if (type == QEvent::DragLeave) {
        QDragLeaveEvent event;
        QApplication::sendEvent(target, &event);
        return true;
    }
    // Tells whether the drop was taken. The events are sent directly, with no real drag running,
    // so a drop can also be sent without an enter before it.
    QDropEvent event(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

} // namespace

class TestFileUploadAndConfigView : public QObject
{
    Q_OBJECT

private:
    // Shared by the whole test object, so files of earlier tests may still lie here. That doesn't
    // matter to the tests, which look only at files whose URLs they hand over, never at the
    // folder's listing.
    ScratchFolder m_folder;

    QUrl write(const QString &name, const QByteArray &bytes) { return m_folder.write(name, bytes); }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    // Runs before each test and each data row. Two tests switch reduced motion on and don't switch
    // it back, so without this the setting would leak into whatever runs next.
    void init() { AppAnimation::setReduceMotion(false); }

    void startsEmptyAndShowsAGivenModelsFilesAtOnce()
    {
        // The empty braces make a null picker, and true makes a null model, so the view starts
        // with neither and must still offer a model of its own.
        UploadScreen empty({}, true);
        QVERIFY(empty.view.viewModel());
        QVERIFY(empty.view.viewModel()->files().isEmpty());
        QVERIFY(empty.rows().isEmpty());
        QVERIFY(!shows(&empty.view, u"fileRowList"_s));
        QVERIFY(!shows(&empty.view, u"readyLine"_s));
        grab(&empty.view, "upload-01-empty");

        FileUploadViewModel model;
        // The files are in the model before the view exists, so the two rows can't come from a
        // change signal; the view has to read the model when it is built.
        model.addFiles({write("one.txt", "One."), write("two.txt", "Two.")});
        FileUploadAndConfigView view(&model, std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        view.resize(1180, 900);
        view.show();
        QCOMPARE(view.findChildren<QWidget *>(u"fileRow"_s).size(), 2);
        QCOMPARE(labelText(&view, u"readyLine"_s),
                 u"2 files ready • Click any file to configure translation settings"_s);
    }

    void browseImportsThroughThePicker()
    {
        // Only the .txt file may come in: guide.md has another ending, and notes.text merely
        // begins its ending the same way. The picker returns all three, so it is the import that
        // has to sort them out, not the dialog's filter.
        auto picker = std::make_shared<FixedFilePicker>(
            QList<QUrl>{write("chapter.txt", "Once upon\r\na time."), write("guide.md", "# Guide"),
                        write("notes.text", "plain text, not .txt")});
        UploadScreen screen(picker);
        QSignalSpy importer(&screen.model, &FileUploadViewModel::showImporterChanged);
        click(screen.browse());
        // The request is raised at once by the click, while the picker is called later from the
        // event loop, hence the wait on the next check.
        QVERIFY(screen.model.showImporter());
        QTRY_COMPARE(picker->calls, 1);
        QCOMPARE(picker->lastFilters, QStringList{u"Plain Text (*.txt)"_s});
        QVERIFY(!screen.model.showImporter());
        // One change when the request is raised and one when it is cleared again.
        QCOMPARE(importer.count(), 2);
        QCOMPARE(screen.rowNames(), QStringList{u"chapter.txt"_s});
        // The size counts the bytes on disk: 9 for "Once upon", 2 for the line break and 7 for "a
        // time." make 18. The preview below turns that same line break into a single space.
        QCOMPARE(labelText(screen.row(0), u"fileSize"_s), u"18 B"_s);
        QCOMPARE(labelText(screen.row(0), u"fileSummary"_s), u"neutral • general • sentence"_s);
        QCOMPARE(labelText(screen.row(0), u"filePreview"_s), u"Once upon a time."_s);
    }

    void cancelledImportChangesNothing()
    {
        UploadScreen screen;
        QSignalSpy files(&screen.model, &FileUploadViewModel::filesChanged);
        click(screen.browse());
        // Waiting for the call matters: without it the checks below would pass before the picker
        // had been asked at all.
        QTRY_COMPARE(screen.picker->calls, 1);
        QVERIFY(!screen.model.showImporter());
        QCOMPARE(files.count(), 0);
        QVERIFY(screen.rows().isEmpty());
    }

    void dropAnywhereTakesInTheTextFiles_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("on the upload area") << u"uploadArea"_s;
        QTest::newRow("on the guidance card") << u"guidanceCard"_s;
        // An empty name stands for the screen itself.
        QTest::newRow("on the screen") << QString();
    }

    void dropAnywhereTakesInTheTextFiles()
    {
        QFETCH(QString, target);
        UploadScreen screen;
        screen.model.addFiles({write("first.txt", "First")});
        QWidget *widget = target.isEmpty() ? &screen.view : screen.view.findChild<QWidget *>(target);
        QVERIFY(widget);
        QMimeData mime;
        // Of the four, b.md has the wrong ending and the web address isn't a local file, although
        // it ends in .txt. c.TXT stays, as the ending is matched without regard to case.
        mime.setUrls({write("a.txt", "A"), write("b.md", "B"), QUrl(u"https://example.com/c.txt"_s),
                      write("c.TXT", "C")});
        QVERIFY(sendDrag(widget, QEvent::DragEnter, mime));
        QVERIFY(screen.model.isDragging());
        QVERIFY(sendDrag(widget, QEvent::Drop, mime));
        QVERIFY(!screen.model.isDragging());
        // The dropped files are added after the one already listed, in the order of the drop.
        QTRY_COMPARE(screen.rowNames(), (QStringList{u"first.txt"_s, u"a.txt"_s, u"c.TXT"_s}));
    }

    void dropWithoutFilesIsRefused()
    {
        UploadScreen screen;
        QSignalSpy files(&screen.model, &FileUploadViewModel::filesChanged);
        QMimeData text;
        // A path given as plain text is not a file URL, so it must be refused even though it names
        // a .txt file.
        text.setText(u"/home/someone/notes.txt"_s);
        QVERIFY(!sendDrag(&screen.view, QEvent::DragEnter, text));
        QVERIFY(!screen.model.isDragging());
        QVERIFY(!sendDrag(&screen.view, QEvent::Drop, text));
        QMimeData web;
        web.setUrls({QUrl(u"https://example.com/story.txt"_s)});
        QVERIFY(!sendDrag(&screen.view, QEvent::Drop, web));
        // Gives anything the drops may have queued a chance to run, so that the count of zero
        // isn't merely read too early.
        QCoreApplication::processEvents();
        QCOMPARE(files.count(), 0);
        QVERIFY(screen.rows().isEmpty());
    }

    void dragOverTheScreenTurnsTheDropZoneToTheBrandColour()
    {
        UploadScreen screen;
        auto *tile = screen.view.findChild<RoundedBox *>(u"uploadIconTile"_s);
        auto *arrow = tile->findChild<SymbolView *>();
        QCOMPARE(tile->fill(), white(0.12));
        QCOMPARE(arrow->colour(), white(0.6));
        QMimeData mime;
        mime.setUrls({write("a.txt", "A")});
        // Sent to the guidance card and not to the upload area, to show that the tile answers to a
        // drag anywhere over the screen.
        QVERIFY(sendDrag(screen.view.findChild<QWidget *>(u"guidanceCard"_s), QEvent::DragEnter, mime));
        QCOMPARE(tile->fill(), brandPrimary());
        QCOMPARE(arrow->colour(), QColor(Qt::white));
        grab(&screen.view, "upload-02-dragging");
        // Leaving without a drop must restore both colours and add no file.
        sendDrag(&screen.view, QEvent::DragLeave, mime);
        QVERIFY(!screen.model.isDragging());
        QCOMPARE(tile->fill(), white(0.12));
        QCOMPARE(arrow->colour(), white(0.6));
        QVERIFY(screen.rows().isEmpty());
    }

    void uploadAreaKeepsItsHeightAndTheColumnItsWidth_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("narrow") << QSize(700, 500);
        QTest::newRow("wide") << QSize(1600, 1000);
    }

    void uploadAreaKeepsItsHeightAndTheColumnItsWidth()
    {
        QFETCH(QSize, window);
        UploadScreen screen;
        screen.model.addFiles({write("a.txt", "A")});
        screen.view.resize(window);
        QWidget *area = screen.view.findChild<QWidget *>(u"uploadArea"_s);
        // The column spans the window less its margins and a scroll bar, or 1024 points at least.
        const int column = qMax(1024, window.width() - 64 - 40);
        // For the narrow window 700 - 64 - 40 = 596, so the minimum of 1024 applies and the column
        // is wider than the window; for the wide one the bound is 1600 - 64 - 40 = 1496. This is a
        // lower bound only; the rows must then match the area exactly.
        QTRY_VERIFY(area->width() >= column);
        QTRY_COMPARE(screen.row(0)->width(), area->width());
        QCOMPARE(area->height(), 220);
    }

    void guidanceCardCountsTheFiles_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("ready");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("one") << 1 << u"1 file ready • Click any file to configure translation settings"_s;
        QTest::newRow("two") << 2 << u"2 files ready • Click any file to configure translation settings"_s;
    }

    void guidanceCardCountsTheFiles()
    {
        QFETCH(int, count);
        QFETCH(QString, ready);
        // The card is built alone with a count, so its wording is tested without a model or files.
        GuidanceCard card(count);
        QStringList lines;
        for (QLabel *label : card.findChildren<QLabel *>())
            if (label->isVisibleTo(&card))
                lines << label->text();
        // The whole list of visible labels is compared, so with a count of zero a stray ready line
        // would fail the test just as a missing one would for one or two files.
        QStringList expected{u"Upload your text files"_s,
                             u"Add one or more .txt files to translate. Files are read on this computer "
                             u"and their text is sent to OpenAI for translation."_s};
        if (!ready.isEmpty())
            expected << ready;
        QCOMPARE(lines, expected);
    }

    void formatsSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << u"0 B"_s;
        QTest::newRow("512") << qint64(512) << u"512 B"_s;
        QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
        QTest::newRow("1024") << qint64(1024) << u"1.0 KB"_s;
        QTest::newRow("1536") << qint64(1536) << u"1.5 KB"_s;
        // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays
        // in KB, and 1023.999 rounds to 1024.0.
        QTest::newRow("1048575") << qint64(1048575) << u"1024.0 KB"_s;
        QTest::newRow("1048576") << qint64(1048576) << u"1.0 MB"_s;
        // Anything below 1024 is written as plain bytes, negative numbers included.
        QTest::newRow("negative") << qint64(-5) << u"-5 B"_s;
    }

    void formatsSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FileUploadAndConfigView::formatFileSize(bytes), text);
    }

    void previewShowsTheFirst150Characters_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("preview");
        const QString exact = QString(150, u'a');
        QTest::newRow("150") << exact << exact;
        // The dots come on top of the 150 characters kept; they don't take the place of any.
        QTest::newRow("151") << exact + u"b"_s << exact + u"..."_s;
        // This flag is two code points and four UTF-16 units but one character to a reader. With
        // 149 letters before it the text is exactly 150 long and isn't cut; counting QChars would
        // give 153 and split it.
        const QString flag = u"\U0001F1E9\U0001F1EA"_s;
        const QString withEmoji = QString(149, u'x') + flag;
        QTest::newRow("emoji counts once") << withEmoji << withEmoji;
        QTest::newRow("emoji at the cut") << withEmoji + u"y"_s << withEmoji + u"..."_s;
        // The accent is a code point of its own that belongs to the e before it, so the cut has to
        // fall after the pair and drop only the z.
        QTest::newRow("combining accent")
            << QString(149, u'x') + u"e\u0301z"_s << QString(149, u'x') + u"e\u0301..."_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void previewShowsTheFirst150Characters()
    {
        QFETCH(QString, content);
        QFETCH(QString, preview);
        QCOMPARE(FileUploadAndConfigView::previewText(content), preview);
    }

    void openingARowShowsItsSettings()
    {
        UploadScreen screen;
        // The second file is empty, so its row has no preview to show even while closed.
        screen.model.addFiles({write("a.txt", "Alpha text"), write("b.txt", "")});
        QWidget *a = screen.row(0);
        QWidget *b = screen.row(1);
        QVERIFY(shows(a, u"filePreview"_s));
        QVERIFY(!shows(b, u"filePreview"_s));
        QVERIFY(!shows(a, u"configuringBadge"_s));
        grab(&screen.view, "upload-03-files");

        click(a->findChild<QAbstractButton *>(u"fileRowHead"_s));
        QCOMPARE(screen.model.expandedFileId(), std::optional(screen.model.files().at(0).id));
        QVERIFY(shows(a, u"configuringBadge"_s));
        QVERIFY(!shows(a, u"filePreview"_s));
        QVERIFY(shows(a, u"settingsPanel"_s));
        QStringList titles;
        for (QWidget *section : a->findChildren<QWidget *>(u"optionPicker"_s))
            titles << section->property("title").toString();
        QCOMPARE(titles, (QStringList{u"Translation Tone"_s, u"Content Domain"_s, u"Translation Unit"_s}));
        auto *chevron = a->findChild<IconButton *>(u"chevronButton"_s);
        // Read straight after the click, this shows that the chevron turns gradually; the next
        // line waits for the end of the turn.
        QVERIFY(chevron->symbolRotation() < 180);
        QTRY_COMPARE(chevron->symbolRotation(), 180.0);
        QVERIFY(optionCard(a, u"neutral"_s)->isChecked());
        QVERIFY(optionCard(a, u"general"_s)->isChecked());
        // Unit keys are capitalised while tone and domain keys are lower case, and the match is
        // exact.
        QVERIFY(optionCard(a, u"Sentence"_s)->isChecked());
        grab(&screen.view, "upload-04-open-row");

        // Opening the second row closes the first, which comes back as it was.
        click(b->findChild<QAbstractButton *>(u"chevronButton"_s));
        // The model holds one expanded id at most, so opening the second row replaces the first.
        // This row was opened by its chevron and the first by its head; both must work.
        QCOMPARE(screen.model.expandedFileId(), std::optional(screen.model.files().at(1).id));
        QVERIFY(!shows(a, u"settingsPanel"_s));
        QVERIFY(!shows(a, u"configuringBadge"_s));
        QVERIFY(shows(a, u"filePreview"_s));
        QTRY_COMPARE(chevron->symbolRotation(), 0.0);
        QVERIFY(shows(b, u"settingsPanel"_s));

        // A click on the head of an open row closes it and leaves no row expanded.
        click(b->findChild<QAbstractButton *>(u"fileRowHead"_s));
        QCOMPARE(screen.model.expandedFileId(), std::nullopt);
        QVERIFY(!shows(b, u"settingsPanel"_s));
    }

    void chevronTurnsUnderReduceMotionToo()
    {
        // The turn is meant to ignore this setting, so the angle must still be short of 180 right
        // after the click.
        AppAnimation::setReduceMotion(true);
        UploadScreen screen;
        screen.model.addFiles({write("a.txt", "A")});
        auto *chevron = screen.row(0)->findChild<IconButton *>(u"chevronButton"_s);
        click(chevron);
        QVERIFY(chevron->symbolRotation() < 180);
        QTRY_COMPARE(chevron->symbolRotation(), 180.0);
    }

    void pickerChoicesReachTheOneFile_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("summary");
        // The middle column is the card's key; the summary is built from the same lower-case words
        // for tone and domain, while a unit key such as "Document" appears there as "document".
        QTest::newRow("casual tone") << u"Translation Tone"_s << u"friendly"_s
                                     << u"friendly • general • sentence"_s;
        QTest::newRow("technical domain")
            << u"Content Domain"_s << u"technical"_s << u"neutral • technical • sentence"_s;
        QTest::newRow("whole document")
            << u"Translation Unit"_s << u"Document"_s << u"neutral • general • document"_s;
    }

    void pickerChoicesReachTheOneFile()
    {
        QFETCH(QString, picker);
        QFETCH(QString, card);
        QFETCH(QString, summary);
        UploadScreen screen;
        screen.model.addFiles({write("a.txt", "A"), write("b.txt", "B")});
        // The second of two files is changed, so that a choice written to the wrong file, or to
        // all of them, shows up in the first.
        QWidget *row = screen.row(1);
        click(row->findChild<QAbstractButton *>(u"chevronButton"_s));
        QAbstractButton *choice = optionCard(::picker(row, picker), card);
        QVERIFY(choice);
        QVERIFY(!choice->isChecked());
        // The panel is laid out before a person can click in it.
        QTRY_VERIFY(choice->isVisible() && choice->height() >= choice->minimumSizeHint().height());
        click(choice);
        QCOMPARE(labelText(row, u"fileSummary"_s), summary);
        QVERIFY(choice->isChecked());
        // Counts the checked cards of this picker alone: the new choice must have released the
        // former one.
        int checked = 0;
        for (auto *other : ::picker(row, picker)->findChildren<QAbstractButton *>(u"optionCard"_s))
            checked += other->isChecked() ? 1 : 0;
        QCOMPARE(checked, 1);
        // The first file must keep its defaults in the model as well as in the summary it shows.
        QCOMPARE(
            screen.model.files().at(0).config,
            FileConfig(Constants::Tone::neutral, Constants::Domain::general, Constants::TokenUnit::sentence));
        QCOMPARE(labelText(screen.row(0), u"fileSummary"_s), u"neutral • general • sentence"_s);
        // The row stays open after the choice.
        QVERIFY(shows(row, u"settingsPanel"_s));
        if (card == u"friendly")
            grab(&screen.view, "upload-05-casual-chosen");
    }

    void pickersOfferTheirCardsInTheirGrids_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("columns");
        QTest::newRow("tone") << u"Translation Tone"_s << QStringList{u"Formal"_s, u"Neutral"_s, u"Casual"_s}
                              << 3;
        QTest::newRow("domain") << u"Content Domain"_s
                                << QStringList{u"General"_s, u"Technical"_s, u"Business"_s, u"Creative"_s}
                                << 2;
        QTest::newRow("unit") << u"Translation Unit"_s
                              << QStringList{u"Sentence"_s, u"Paragraph"_s, u"Document"_s} << 3;
    }

    void pickersOfferTheirCardsInTheirGrids()
    {
        QFETCH(QString, picker);
        QFETCH(QStringList, labels);
        QFETCH(int, columns);
        UploadScreen screen;
        screen.model.addFiles({write("a.txt", "A")});
        QWidget *row = screen.row(0);
        click(row->findChild<QAbstractButton *>(u"fileRowHead"_s));
        QList<QAbstractButton *> cards =
            ::picker(row, picker)->findChildren<QAbstractButton *>(u"optionCard"_s);
        // Positions mean nothing until the opened panel has been laid out, so this waits until
        // each card has at least its minimum height.
        QTRY_VERIFY(std::all_of(cards.cbegin(), cards.cend(), [](QAbstractButton *card) {
            return card->height() >= card->minimumSizeHint().height();
        }));
        // Sorts into reading order, top to bottom and then left to right, so that labels and
        // columns can be checked by index.
        std::sort(cards.begin(), cards.end(), [](QAbstractButton *x, QAbstractButton *y) {
            return std::pair(x->y(), x->x()) < std::pair(y->y(), y->x());
        });
        QStringList shown;
        for (QAbstractButton *card : cards)
            shown << card->findChild<QLabel *>(u"optionLabel"_s)->text();
        QCOMPARE(shown, labels);
        for (int index = 0; index < cards.size(); ++index) {
            // Only the first `columns` cards may share the top line. With the four domain cards in
            // 2 columns, cards 0 and 1 do, 2 and 3 don't, and card 3 must start at the same x as
            // card 1.
            QCOMPARE(cards.at(index)->y() == cards.first()->y(), index < columns);
            QCOMPARE(cards.at(index)->x(), cards.at(index % columns)->x());
        }
        for (QAbstractButton *card : cards) {
            // Only the Sentence card carries the badge, so the tone and domain pickers must have
            // none at all.
            const bool badge = card->findChild<QLabel *>(u"recommendedBadge"_s) != nullptr;
            QCOMPARE(badge, card->property("optionKey").toString() == u"Sentence");
        }
        auto *info = ::picker(row, picker)->findChild<QWidget *>(u"pickerInfo"_s);
        QVERIFY(info->toolTip().startsWith(u"Select "_s));
        QVERIFY(info->toolTip().contains(u'\n'));
    }

    void removingRowsKeepsTheOthersAsTheyWere()
    {
        UploadScreen screen;
        screen.model.addFiles({write("a.txt", "A"), write("b.txt", "B"), write("c.txt", "C")});
        // The pointers are kept across the removals, so the comparisons below prove that the same
        // widgets stay in place and weren't rebuilt with the same names.
        QWidget *b = screen.row(1);
        QWidget *c = screen.row(2);
        click(b->findChild<QAbstractButton *>(u"chevronButton"_s));

        // Removing a closed row leaves the open row open, and the rows after it keep their identity.
        click(screen.row(0)->findChild<QAbstractButton *>(u"removeButton"_s));
        QCOMPARE(screen.rowNames(), (QStringList{u"b.txt"_s, u"c.txt"_s}));
        QCOMPARE(screen.row(0), b);
        QCOMPARE(screen.row(1), c);
        QVERIFY(shows(b, u"settingsPanel"_s));

        // Removing the open row clears the expanded id; the row that moves up into its place must
        // not open instead.
        click(b->findChild<QAbstractButton *>(u"removeButton"_s));
        QCOMPARE(screen.rowNames(), QStringList{u"c.txt"_s});
        QCOMPARE(screen.model.expandedFileId(), std::nullopt);
        QVERIFY(!shows(c, u"settingsPanel"_s));

        click(c->findChild<QAbstractButton *>(u"removeButton"_s));
        QTRY_VERIFY(screen.rows().isEmpty());
        QVERIFY(!shows(&screen.view, u"fileRowList"_s));
        QVERIFY(!shows(&screen.view, u"readyLine"_s));
    }

    void longNameStaysOnOneLine()
    {
        UploadScreen screen;
        // At 224 characters the name is far wider than the column but still short enough for the
        // usual limit of 255 bytes to a file name.
        const QString name = QString(220, u'n') + u".txt"_s;
        screen.model.addFiles({write(name, "A")});
        QWidget *row = screen.row(0);
        auto *label = row->findChild<ElidedLabel *>(u"fileName"_s);
        // The label keeps the full name as its text; only the drawing is shortened.
        QCOMPARE(label->text(), name);
        // The row keeps the column's width and the name gives way.
        QTRY_COMPARE(row->width(), screen.view.findChild<QWidget *>(u"uploadArea"_s)->width());
        QTRY_VERIFY(label->width() > 0 && label->width() < label->fontMetrics().horizontalAdvance(name));
        QCOMPARE(label->height(), label->fontMetrics().height());
        grab(&screen.view, "upload-06-long-name");
    }

    void iconButtonFadesItsHoverBackground()
    {
        // The file rows' buttons fade whatever the reduce-motion setting.
        AppAnimation::setReduceMotion(true);
        UploadScreen screen;
        screen.model.addFiles({write("a.txt", "A")});
        auto *remove = screen.row(0)->findChild<IconButton *>(u"removeButton"_s);
        QCOMPARE(remove->hoverLevel(), 0.0);
        // The event is made by hand, so the test doesn't depend on where the real pointer is.
        QEnterEvent enter(QPointF(16, 16), QPointF(16, 16), remove->mapToGlobal(QPointF(16, 16)));
        QApplication::sendEvent(remove, &enter);
        // Still below 1 right after the event, which shows a fade and not a jump, even with
        // reduced motion on.
        QVERIFY(remove->hoverLevel() < 1.0);
        QTRY_COMPARE(remove->hoverLevel(), 1.0);
        grab(screen.row(0), "upload-07-remove-hovered");
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(remove, &leave);
        QVERIFY(remove->hoverLevel() > 0.0);
        QTRY_COMPARE(remove->hoverLevel(), 0.0);
    }

    void iconButtonCallsItsActionOncePerClick()
    {
        // Built without a screen, so only the button itself is under test.
        IconButton button(u"xmark"_s, white(0.6), withAlpha(red(), 0.15));
        button.show();
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        click(&button);
        QCOMPARE(clicked.count(), 1);
        // The button takes its 32 by 32 size by itself, with no layout around it.
        QCOMPARE(button.size(), QSize(32, 32));
    }
};

QTEST_MAIN(TestFileUploadAndConfigView)
#include "tst_FileUploadAndConfigView.moc"
