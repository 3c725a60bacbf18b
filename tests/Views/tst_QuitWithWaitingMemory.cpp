// The quit while a correction waits for the translation memory, which another program holds: the
// quit tries it once more, without waiting for the hold, and stores it when the other program has
// let go; while the hold lasts, it asks before the correction is lost, or, asking nobody (the
// system ends the application), says so on the console.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/MainWindow.h"

#include "support/HeldMemory.h"
#include "support/ScriptedSetupClient.h"
#include "support/StdoutCapture.h"
#include "support/WizardTestSupport.h"

#include <QPointer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const TMStoreEntry correctionForTheQuit{u"Lions sleep."_s, u"Löwen schlafen."_s};

// Whether the memory's file holds the correction, as another start would read it.
bool correctionReachedTheFile()
{
    TranslationMemoryManager reader(TranslationMemoryManager::defaultDatabasePath());
    return reader.lookup(correctionForTheQuit.source, u"en-US"_s, u"de"_s).has_value();
}

void pressQuitKeyOn(MainWindow *window)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
}

} // namespace

class TestQuitWithWaitingMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
        QVERIFY(TranslationMemoryManager::shared().isOpen());
    }

    void theQuitStoresWhatWaitsOrSaysIt_data()
    {
        QTest::addColumn<bool>("heldAtTheQuit");
        QTest::addColumn<bool>("askingNothing");
        QTest::newRow("let go before Control-Q") << false << false;
        QTest::newRow("held at Control-Q") << true << false;
        QTest::newRow("held when the system ends it") << true << true;
    }

    void theQuitStoresWhatWaitsOrSaysIt()
    {
        QFETCH(bool, heldAtTheQuit);
        QFETCH(bool, askingNothing);
        TranslationMemoryManager &memory = TranslationMemoryManager::shared();
        memory.clearAll();
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                          std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto other = std::make_unique<MemoryHold>(TranslationMemoryManager::defaultDatabasePath(),
                                                  MemoryHold::Kind::writing);
        QVERIFY(other->isHeld());
        memory.approve(correctionForTheQuit, u"en-US"_s, u"de"_s);
        QVERIFY2(memory.notice().endsWith(u"1 correction you saved waits to be stored in it."_s),
                 qPrintable(memory.notice()));
        if (!heldAtTheQuit)
            other.reset();

        StdoutCapture output;
        if (askingNothing)
            window.quitWithoutAsking();
        else
            pressQuitKeyOn(&window);
        const QString unstored = u"1 correction you saved is not stored in the translation memory yet: another "
                                 "program is using it."_s;
        if (!heldAtTheQuit || askingNothing) {
            const bool closed = QTest::qWaitFor([&window] { return !window.isVisible(); });
            const QString printed = output.text();
            QVERIFY(closed);
            QCOMPARE(printed.contains(u"Quitting without an answer to \"Quit Before the Translation Memory "
                                      "Saves?\": "_s +
                                      unstored),
                     heldAtTheQuit);
            QCOMPARE(correctionReachedTheFile(), !heldAtTheQuit);
            // The next row starts with nothing waiting.
            other.reset();
            QVERIFY(memory.lookup(correctionForTheQuit.source, u"en-US"_s, u"de"_s));
            return;
        }

        // Nothing more is printed: what the question says is looked at.
        output.text();
        QPointer<Question> question;
        QTRY_VERIFY((question = window.findChild<Question *>(u"quitBeforeMemoryQuestion"_s)) &&
                    question->isVisible());
        QCOMPARE(question->text(), unstored);
        QVERIFY(window.isVisible());
        WizardTestSupport::grabWithDialog(&window, question, u"quit-before-memory-saves"_s);
        // Its safe answer keeps the window; once the other program lets go, the next quit stores
        // the correction and asks nothing.
        WizardTestSupport::pressReturn(question);
        QTRY_VERIFY(!question);
        QVERIFY(window.isVisible());
        other.reset();
        pressQuitKeyOn(&window);
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(!window.findChild<Question *>(u"quitBeforeMemoryQuestion"_s));
        QVERIFY(correctionReachedTheFile());
    }
};

QTEST_MAIN(TestQuitWithWaitingMemory)
#include "tst_QuitWithWaitingMemory.moc"
