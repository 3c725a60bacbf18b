/*
 * Drives the feedback sheet the way a user would: typing, dropping files, removing pictures,
 * sending and closing, first on its own and then inside the wizard. Small helpers make the image
 * files, turn them into dropped items and read back which tiles, buttons and status lines are
 * visible. The tests share one process, and with it the reporting address in the environment, the
 * stored name and email, and the reporting client. The order of the slots therefore matters: the
 * failing send needs a client that is not started, and the successful one starts it against a
 * local fake server.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/AppMonitoring.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Feedback/FeedbackView.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"
#include "Platform/UserDefaults.h"

#include "support/FakeServer.h"
#include "support/ScriptedSetupClient.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using WizardTestSupport::click;
using WizardTestSupport::grab;

namespace {

// A picture of one flat colour, so that a single pixel is enough to tell later which picture it
// is.
QImage picture(const QColor &colour, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The buffer writes straight into bytes, so the encoded picture is there as soon as save returns.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Image files in a folder of their own, one per colour, as a drag from the file manager brings them.
QList<QUrl> imageFiles(const QTemporaryDir &folder, const QList<QColor> &colours)
{
    QList<QUrl> urls;
    for (const QColor &colour : colours) {
        // The file is named after its colour: yellow is "#ffff00", so it becomes ffff00.png, a
        // name aDropThatCannotBeAttachedIsNamed looks for. The same colour twice in one folder
        // would write the same file twice.
        const QString path = folder.filePath(colour.name().mid(1) + u".png"_s);
        picture(colour).save(path);
        urls << QUrl::fromLocalFile(path);
    }
    return urls;
}

// Goes through the view's own reading of mime data, so the tests hand handleDrop what a real drag
// would give it.
QList<FeedbackView::DroppedItem> files(const QList<QUrl> &urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    return FeedbackView::droppedItems(mime);
}

// Labels of the tiles in view, in the order findChildren meets them. Visibility is asked relative
// to the view, which also works in the tests that never show it on screen.
QStringList tileLabels(const FeedbackView &view)
{
    QStringList labels;
    for (QWidget *tile : view.findChildren<QWidget *>(u"attachmentTile"_s))
        if (tile->isVisibleTo(&view))
            labels << tile->property("label").toString();
    return labels;
}

// First child of that name which is not hidden within root, or null when there is none. Tests use
// the null to show that a part of the sheet is gone.
QWidget *visibleChild(const QWidget &root, const QString &name)
{
    for (QWidget *child : root.findChildren<QWidget *>(name))
        if (child->isVisibleTo(&root))
            return child;
    return nullptr;
}

// Null when the button is hidden or absent, as feedbackReachesTheReportingService expects after a
// successful send; elsewhere the tests use the result without a check.
QAbstractButton *sendButton(const FeedbackView &view)
{
    return qobject_cast<QAbstractButton *>(visibleChild(view, u"Send Feedback"_s));
}

// Empty both when no status is shown and when it holds no label, so a test has to compare with the
// full expected text.
QString statusText(const FeedbackView &view)
{
    QWidget *status = visibleChild(view, u"submitStatus"_s);
    QLabel *label = status ? status->findChild<QLabel *>() : nullptr;
    return label ? label->text() : QString();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the test of the same name. A new test that needs reporting not yet started has to
// stand above feedbackReachesTheReportingService.
class TestFeedbackView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        AppAnimation::setReduceMotion(false);
        // An address is set, but reporting is not started and nothing listens there: the sheet
        // offers sending, and a send cannot reach anything until the last test starts reporting.
        qputenv("LIRN_REPORTING_DSN", "http://feedc0de@127.0.0.1:9/3");
    }

    void withoutAReportingAddressTheSheetSaysSoUpFront()
    {
        // The address is taken away only while the view is built and then put back before the
        // possible skip, because QSKIP leaves the function at once and the later tests need the
        // address. The view is checked after that, so it has to hold on to what it found when it
        // was built.
        const QByteArray address = qgetenv("LIRN_REPORTING_DSN");
        qunsetenv("LIRN_REPORTING_DSN");
        const bool configured = AppMonitoring::hasReportingAddress();
        FeedbackView view(std::nullopt, [] {});
        qputenv("LIRN_REPORTING_DSN", address);
        if (configured)
            QSKIP("this build carries a reporting address");
        QCOMPARE(statusText(view), u"Sending feedback is not available in this build"_s);
        view.findChild<QPlainTextEdit *>(u"messageEditor"_s)->setPlainText(u"It broke"_s);
        QVERIFY(!view.canSubmit());
        QVERIFY(!sendButton(view)->isEnabled());
        // Called directly, past the disabled button, to show that submit itself refuses and the
        // state stays idle.
        view.submit();
        QCOMPARE(view.submitState(), FeedbackView::SubmitState::idle);
    }

    void payloadsStayOutOfTheLog()
    {
        // Static because a message handler is a plain function pointer: the lambda cannot capture
        // a local list.
        static QStringList logged;
        logged.clear();
        // Debug output of this category is switched on, so that the most talkative setting is the
        // one checked.
        QLoggingCategory::setFilterRules(u"com.quelvorn.app.Reporting.debug=true"_s);
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { logged << message; });
        AppMonitoring::submitFeedback(u"My secret plans"_s, u"Ann Example"_s, u"ann@example.org"_s,
                                      png(picture(Qt::white)), {});
        // The old handler goes back before the checks, since a failing check returns at once and
        // would leave the list collecting the messages of later tests.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        // Without this the loop below would pass on an empty log and prove nothing.
        QVERIFY(!logged.isEmpty());
        for (const QString &line : std::as_const(logged)) {
            for (const QString &secret : {u"secret"_s, u"Ann"_s, u"ann@example.org"_s})
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    void sendingNeedsAMessage()
    {
        FeedbackView view(std::nullopt, [] {});
        auto *message = view.findChild<QPlainTextEdit *>(u"messageEditor"_s);
        // Spaces, a line break and a tab only: a message of nothing but white space counts as
        // empty, while one with spaces around real words can be sent.
        message->setPlainText(u"  \n\t "_s);
        QVERIFY(!view.canSubmit());
        QVERIFY(!sendButton(view)->isEnabled());
        view.submit();
        QCOMPARE(view.submitState(), FeedbackView::SubmitState::idle);
        message->setPlainText(u" It broke "_s);
        QVERIFY(view.canSubmit());
        QVERIFY(sendButton(view)->isEnabled());
    }

    void dropsTakeAtMostThreeImages()
    {
        QTemporaryDir folder;
        FeedbackView view(std::nullopt, [] {});
        // Five are offered to an empty sheet. The drop counts as taken, and the first three become
        // tiles.
        QVERIFY(
            view.handleDrop(files(imageFiles(folder, {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan}))));
        // Polled, because the tiles may appear only after handleDrop has returned.
        QTRY_COMPARE(tileLabels(view), (QStringList{u"Image 1"_s, u"Image 2"_s, u"Image 3"_s}));
        QVERIFY(!visibleChild(view, u"dropZone"_s));
        // With all three places filled the drop is turned down outright, unlike the drop of five
        // above, which had room for some.
        QVERIFY(!view.handleDrop(files(imageFiles(folder, {Qt::magenta}))));

        // The second goes: the others are numbered afresh and the drop zone is back.
        QWidget *second = view.findChildren<QWidget *>(u"attachmentTile"_s).at(1);
        QWidget *remove = second->findChild<QWidget *>(u"removeAttachment"_s);
        // The remove button stays hidden until the pointer enters its tile.
        QVERIFY(!remove->isVisibleTo(second));
        WizardTestSupport::enter(second);
        QVERIFY(remove->isVisibleTo(second));
        click(qobject_cast<QAbstractButton *>(remove));
        // Image 3 has moved up to be Image 2, and this holds straight after the click, with no
        // waiting.
        QCOMPARE(tileLabels(view), (QStringList{u"Image 1"_s, u"Image 2"_s}));
        QCOMPARE(qobject_cast<QLabel *>(visibleChild(view, u"placesLeft"_s))->text(), u"1 left"_s);

        // With two there, a drop of two takes the first only.
        QVERIFY(view.handleDrop(files(imageFiles(folder, {Qt::darkGreen, Qt::darkRed}))));
        QTRY_COMPARE(view.droppedImages().size(), 3);
        // Tiles are only numbered, so the colour of a pixel is what tells that the dark green
        // picture was taken and the dark red one left out.
        QCOMPARE(view.droppedImages().last().pixelColor(0, 0), QColor(Qt::darkGreen));
    }

    void anyDropThatIsNoImageAddsNothing()
    {
        QTemporaryDir folder;
        const QString text = folder.filePath(u"notes.txt"_s);
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("plain words") > 0);
        // Closed so that the words are on disk before the view is given the file.
        file.close();
        FeedbackView view(std::nullopt, [] {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Taken, though no tile comes of it.
        QVERIFY(view.handleDrop(files({QUrl::fromLocalFile(text)})));
        // An empty list of items is refused, whereas the text file above is accepted and then
        // yields no tile.
        QVERIFY(!view.handleDrop({}));

        // A drop on the drop zone itself, with a file and an image in one drag.
        QWidget *zone = visibleChild(view, u"dropZone"_s);
        // The events below keep only a pointer to this data, so it has to outlive both of them.
        QMimeData mime;
        mime.setUrls(imageFiles(folder, {Qt::gray}));
        const QPointF centre = QRectF(zone->rect()).center();
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE(tileLabels(view), QStringList{u"Image 1"_s});
        // One picture in all: the text file dropped earlier has left nothing behind.
        QCOMPARE(view.droppedImages().size(), 1);
    }

    // Whatever of a drop cannot be attached is named under the attachments with why; what can
    // is attached beside it.
    void aDropThatCannotBeAttachedIsNamed_data()
    {
        // The kind picks how the test builds its drop; the second column is the piece of the
        // notice that must name the item or give the reason.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        QTest::newRow("a link") << u"link"_s << u"\u201Chttps://example.com/shot.png\u201D is a link"_s;
        QTest::newRow("a file gone before it was read") << u"gone"_s << u"gone.png"_s;
        QTest::newRow("a picture over the limit") << u"large"_s << u"large.png\" is 33 MB"_s;
        QTest::newRow("no picture") << u"text"_s << u"notes.txt\": it is not a picture"_s;
        QTest::newRow("one more than there are places") << u"fourth"_s << u"\u201Cffff00.png\u201D: at most 3"_s;
    }
    void aDropThatCannotBeAttachedIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        QTemporaryDir folder;
        // A good picture goes first in each drop, to show that a bad item beside it does not stop
        // it from being attached.
        QList<QUrl> urls = imageFiles(folder, {Qt::red});
        if (kind == u"link") {
            urls.append(QUrl(u"https://example.com/shot.png"_s));
        } else if (kind == u"gone") {
            // This path is never written, so the view is handed a file that does not exist.
            urls.append(QUrl::fromLocalFile(folder.filePath(u"gone.png"_s)));
        } else if (kind == u"large" || kind == u"text") {
            QFile file(folder.filePath(kind == u"large" ? u"large.png"_s : u"notes.txt"_s));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("plain words") > 0);
            // The size is 33 times 2 to the power of 20, or 34603008 bytes, which the notice gives
            // as 33 MB. The content is still plain words, so the expected notice names the size
            // and not the missing picture.
            if (kind == u"large")
                QVERIFY(file.resize(qint64(33) << 20));
            // The file object goes out of scope after this, which closes the file before the drop.
            urls.append(QUrl::fromLocalFile(file.fileName()));
        } else {
            // Replaces the list with four good pictures. Red, green and blue fill the places, and
            // yellow, ffff00.png, is the one named.
            urls = imageFiles(folder, {Qt::red, Qt::green, Qt::blue, Qt::yellow});
        }
        FeedbackView view(std::nullopt, [] {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!visibleChild(view, u"attachmentsLeftOut"_s));
        QVERIFY(view.handleDrop(files(urls)));
        QTRY_VERIFY(visibleChild(view, u"attachmentsLeftOut"_s));
        const QString notice = qobject_cast<QLabel *>(visibleChild(view, u"attachmentsLeftOut"_s))->text();
        QVERIFY2(notice.startsWith(u"Not attached: "_s) && notice.contains(named), qPrintable(notice));
        // Three pictures when the fourth was too many, otherwise just the red one.
        QTRY_COMPARE(view.droppedImages().size(), kind == u"fourth" ? 3 : 1);
        // One item left out makes a notice of a single line.
        QCOMPARE(notice.count(u'\n'), 0);
    }

    void windowPictureIsTheFirstTileAndCanBeRemoved_data()
    {
        // Optional, because no picture at all and bytes that cannot be read as a picture are
        // separate cases. Both must end with no tile.
        QTest::addColumn<std::optional<QByteArray>>("screenshot");
        QTest::addColumn<QStringList>("tiles");
        QTest::newRow("picture") << std::optional<QByteArray>(png(picture(Qt::white)))
                                 << QStringList{u"Page"_s};
        QTest::newRow("none") << std::optional<QByteArray>() << QStringList{};
        QTest::newRow("not a picture") << std::optional<QByteArray>("not a png") << QStringList{};
    }

    void windowPictureIsTheFirstTileAndCanBeRemoved()
    {
        QFETCH(std::optional<QByteArray>, screenshot);
        FeedbackView view(screenshot, [] {});
        // QTEST compares with the "tiles" column of the current row.
        QTEST(tileLabels(view), "tiles");
        // The caption tells of the page's picture only while the picture is there to be sent.
        auto *note = view.findChild<QLabel *>(u"screenshotNote"_s);
        // The note exists in each row, with the same text; only its visibility follows the Page
        // tile.
        QVERIFY(note);
        QCOMPARE(note->text(), u"page screenshot included"_s);
        QCOMPARE(note->isVisibleTo(&view), tileLabels(view).contains(u"Page"_s));
        // Only the row with a readable picture gets in here, since the other two have no tile to
        // remove.
        if (QWidget *page = visibleChild(view, u"attachmentTile"_s)) {
            // The picture may show what the user would rather not send: it goes like any other.
            WizardTestSupport::enter(page);
            auto *remove = page->findChild<QAbstractButton *>(u"removeAttachment"_s);
            QVERIFY(remove && remove->isVisibleTo(page));
            click(remove);
            QVERIFY(tileLabels(view).isEmpty());
            // Removing the tile also drops the data behind it, not just its place on the sheet.
            QCOMPARE(view.screenshotData(), std::nullopt);
            QVERIFY(!note->isVisibleTo(&view));
            view.resize(560, 640);
            WizardTestSupport::grab(&view, u"feedback-screenshot-removed"_s);
        }
    }

    void nameAndEmailAreRememberedAsTyped()
    {
        {
            // The inner block destroys this view before the stored values are read, so they have
            // to be saved without its help afterwards. The keys are added to whatever the fields
            // already hold, so the test counts on both starting empty.
            FeedbackView view(std::nullopt, [] {});
            QTest::keyClicks(view.findChild<QLineEdit *>(u"nameField"_s), u"  Ann  "_s);
            QTest::keyClicks(view.findChild<QLineEdit *>(u"emailField"_s), u"ann@example.org"_s);
        }
        QCOMPARE(UserDefaults::standard().string(u"feedbackName"_s), u"  Ann  "_s);
        FeedbackView again(std::nullopt, [] {});
        QCOMPARE(again.findChild<QLineEdit *>(u"nameField"_s)->text(), u"  Ann  "_s);
        QCOMPARE(again.findChild<QLineEdit *>(u"emailField"_s)->text(), u"ann@example.org"_s);
        // The message, unlike the name and email, does not come back in a new sheet.
        QVERIFY(again.findChild<QPlainTextEdit *>(u"messageEditor"_s)->toPlainText().isEmpty());
    }

    // An address is set but reporting has not started: nothing can leave the machine, so nothing
    // is thanked for.
    void withoutAReportingServiceTheSendFails()
    {
        QTemporaryDir folder;
        FeedbackView view(std::nullopt, [] {});
        view.findChild<QPlainTextEdit *>(u"messageEditor"_s)->setPlainText(u"Lost in the queue"_s);
        view.handleDrop(files(imageFiles(folder, {Qt::red})));
        // Waits until the picture is attached, so that the send is tried with it and its survival
        // can be checked at the end.
        QTRY_COMPARE(view.droppedImages().size(), 1);
        view.submit();
        // Checked with no waiting: the sending row has to be there as soon as submit returns,
        // before the outcome is known.
        QVERIFY(visibleChild(view, u"sendingRow"_s));
        QTRY_COMPARE(view.submitState(), FeedbackView::SubmitState::failure);
        QCOMPARE(statusText(view), u"Couldn't send \u2014 please try again"_s);
        // After a failure the button works again and both message and picture are still there, so
        // the user can retry without entering anything twice.
        QVERIFY(sendButton(view)->isEnabled());
        QCOMPARE(view.findChild<QPlainTextEdit *>(u"messageEditor"_s)->toPlainText(), u"Lost in the queue"_s);
        QCOMPARE(view.droppedImages().size(), 1);
    }

    // Last: starting the reporting client is process-wide.
    void feedbackReachesTheReportingService()
    {
        FakeServer server;
        QVERIFY2(server.start(u"fake_reporting.py"_s), qPrintable(server.errorOutput()));
        // The port is known only once the server runs, and the address has to be set before the
        // client is started.
        qputenv("LIRN_REPORTING_DSN", u"http://feedc0de@127.0.0.1:%1/3"_s.arg(server.port()).toUtf8());
        AppMonitoring::start();

        QTemporaryDir folder;
        int closed = 0;
        FeedbackView view(png(picture(QColor(40, 40, 48), QSize(640, 450))), [&] { ++closed; });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (const auto &[field, typed] :
             {std::pair{u"nameField"_s, u"  Ann  "_s}, {u"emailField"_s, u"   "_s}}) {
            // Cleared first, because a new view fills these fields with what an earlier test left
            // stored.
            view.findChild<QLineEdit *>(field)->clear();
            QTest::keyClicks(view.findChild<QLineEdit *>(field), typed);
        }
        view.findChild<QPlainTextEdit *>(u"messageEditor"_s)
            ->setPlainText(u"  The export step lost my file.\n"_s);
        // With the page picture given to the view above, this makes three attachments in all.
        view.handleDrop(files(imageFiles(folder, {QColor(90, 120, 200), QColor(200, 120, 90)})));
        QTRY_COMPARE(view.droppedImages().size(), 2);
        grab(&view, u"31-feedback-sheet"_s);

        view.submit();
        QTRY_COMPARE(view.submitState(), FeedbackView::SubmitState::success);
        QCOMPARE(statusText(view), u"Sent \u2014 thank you!"_s);
        // Once the feedback is sent the button is gone, so the same message cannot be sent again
        // from it.
        QVERIFY(!sendButton(view));
        grab(&view, u"32-feedback-sent"_s);
        click(qobject_cast<QAbstractButton *>(visibleChild(view, u"Close"_s)));
        QCOMPARE(closed, 1);

        // The server may have received other things as well, so the feedback is picked out by its
        // type and by its message, already without the spaces and line break typed around it. If
        // nothing matches, the object stays empty and the next check fails.
        QJsonObject sent;
        for (const QJsonValue &item : server.getJson(u"/received"_s).toArray()) {
            const QJsonObject body = item.toObject().value(u"body"_s).toObject();
            if (body.value(u"type"_s).toString() == u"feedback" &&
                body.value(u"message"_s).toString() == u"The export step lost my file.")
                sent = body;
        }
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.value(u"name"_s).toString(), u"Ann"_s);
        // The email was typed as three spaces, so the field is left out altogether and not sent as
        // an empty text.
        QVERIFY(!sent.contains(u"email"_s));
        QStringList names;
        for (const QJsonValue &attachment : sent.value(u"attachments"_s).toArray())
            names << attachment.toObject().value(u"filename"_s).toString();
        // The page picture comes first under a name of its own, and the dropped ones follow,
        // numbered from 1.
        QCOMPARE(names, (QStringList{u"screenshot.png"_s, u"attachment-1.png"_s, u"attachment-2.png"_s}));
        // The name is sent trimmed but remembered as typed.
        QCOMPARE(UserDefaults::standard().string(u"feedbackName"_s), u"  Ann  "_s);
    }

    void wizardTakesANewPictureForEachOpening()
    {
        WizardTestSupport::skipTours();
        // The window runs on a scripted setup client and a file picker with an empty list, so no
        // real setup or file dialog is involved.
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                          std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TranslationWizard *wizard = window.wizard();
        click(wizard->findChild<QAbstractButton *>(u"feedbackButton"_s));
        QVERIFY(wizard->showFeedback());
        FeedbackView *sheet = wizard->feedbackSheet();
        QVERIFY(sheet && sheet->isVisible());
        // The picture is kept as encoded PNG bytes, which begin with this signature, and the sheet
        // is given the very same bytes.
        QVERIFY(wizard->feedbackScreenshot() && wizard->feedbackScreenshot()->startsWith("\x89PNG"));
        QCOMPARE(sheet->screenshotData(), wizard->feedbackScreenshot());
        // Decoded and kept, to be compared with the picture of the second opening.
        const QImage first = QImage::fromData(*wizard->feedbackScreenshot());
        QCOMPARE(tileLabels(*sheet), QStringList{u"Page"_s});

        click(qobject_cast<QAbstractButton *>(sheet->findChild<QWidget *>(u"closeButton"_s)));
        QVERIFY(!wizard->showFeedback());
        QVERIFY(!wizard->feedbackScreenshot());
        // The flag and the picture are cleared at once, but the sheet itself may take a moment to
        // go, hence the polling.
        QTRY_VERIFY(!wizard->feedbackSheet());

        // Escape closes the sheet as well, and the picture goes with it.
        wizard->state()->appendFile(std::make_shared<File>(u"a.txt"_s, QUrl::fromLocalFile(u"/tmp/a.txt"_s)));
        // With a file in the list the wizard can move on to the languages step, which looks
        // different from the first page.
        wizard->goForward();
        QCOMPARE(wizard->wizardViewModel()->currentStep(), Constants::WizardStep::languages);
        click(wizard->findChild<QAbstractButton *>(u"feedbackButton"_s));
        QVERIFY(wizard->feedbackScreenshot());
        // A picture kept from the first opening would be equal here, so the difference shows that
        // a new one was taken.
        QVERIFY(QImage::fromData(*wizard->feedbackScreenshot()) != first);
        QTest::keyClick(wizard->feedbackSheet(), Qt::Key_Escape);
        QVERIFY(!wizard->showFeedback());
        QVERIFY(!wizard->feedbackScreenshot());
    }
};

QTEST_MAIN(TestFeedbackView)
#include "tst_FeedbackView.moc"
