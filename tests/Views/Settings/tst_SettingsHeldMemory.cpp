// A translation memory another program holds: the settings page says so in the user's words, the
// window goes on answering while the memory is waited for, and the notice goes once the memory
// works again.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Views/Settings/SettingsView.h"

#include "support/HeldMemory.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int heldPageTimeoutMs = 20000;

const QString heldPageNotice = u"Another program has the translation memory open; it will be used again once that "
                               "program closes it."_s;

struct HeldMemoryPage
{
    HeldMemoryPage()
        : view(Settings::shared(), std::make_shared<PresetFolderChooser>(QString()))
    {
        view.resize(900, 1000);
        view.show();
    }
    QString total() const { return view.findChild<QLabel *>(u"storedTranslationsNumber"_s)->text(); }
    bool totalShown() const { return view.findChild<QLabel *>(u"storedTranslationsNumber"_s)->isVisible(); }
    QLabel *notice() const { return view.findChild<QLabel *>(u"translationMemoryNotice"_s); }

    SettingsView view;
};

} // namespace

class TestSettingsHeldMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // Before anything opens the memory of this process: a memory of the layout before, which
        // its first use brings to this one.
        const QString path = TranslationMemoryManager::defaultDatabasePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(writeMemoryBeforeApproval(path, {{"Yes", "Ja", 9, 1}, {"No", "Nein", 9, 1}}));
    }

    // Held when the page first reads the memory, it says that another program has it; opened
    // again once that program has let go, the page shows the memory without the notice.
    void thePageSaysAnotherProgramHasTheMemory()
    {
        {
            MemoryHold other(TranslationMemoryManager::defaultDatabasePath(), MemoryHold::Kind::exclusive);
            QVERIFY(other.isHeld());
            HeldMemoryPage page;
            QTRY_VERIFY_WITH_TIMEOUT(page.notice()->isVisible(), heldPageTimeoutMs);
            QCOMPARE(page.notice()->text(),
                     u"Another program has the translation memory open; it will be used "
                     "again once that program closes it."_s);
            WizardTestSupport::grab(page.view.findChild<QWidget *>(u"translationMemorySection"_s),
                                    u"settings-memory-held"_s);
        }
        HeldMemoryPage again;
        QTRY_COMPARE_WITH_TIMEOUT(again.total(), u"2"_s, heldPageTimeoutMs);
        QVERIFY(!again.notice()->isVisible());
    }

    // The page opens while another program holds the memory, which lets go at the window's next
    // turn: only a window the wait does not hold gets there while the memory is still waited
    // for, and then shows what it holds.
    void theWindowIsNotHeldWhileTheMemoryIsWaitedFor()
    {
        MemoryHold other(TranslationMemoryManager::defaultDatabasePath(), MemoryHold::Kind::exclusive);
        QVERIFY(other.isHeld());
        QObject turn;
        QTimer::singleShot(0, &turn, [&other] { other.letGo(); });
        HeldMemoryPage page;
        QTRY_COMPARE_WITH_TIMEOUT(page.total(), u"2"_s, heldPageTimeoutMs);
        QVERIFY(!page.notice()->isVisible());
    }

    // Once the memory was opened in this start, a hold that keeps readers out too makes the page
    // say that another program has it, never that it is empty; a hold on writing lets it be
    // counted, and Clear All then says why it could not clear it.
    void aHeldMemoryIsShownHeldNotEmpty()
    {
        const QString path = TranslationMemoryManager::defaultDatabasePath();
        QVERIFY(TranslationMemoryManager::shared().isOpen());
        {
            MemoryHold other(path, MemoryHold::Kind::exclusive);
            QVERIFY(other.isHeld());
            HeldMemoryPage page;
            QTRY_VERIFY_WITH_TIMEOUT(page.notice()->isVisible(), heldPageTimeoutMs);
            QCOMPARE(page.notice()->text(), heldPageNotice);
            QVERIFY(!page.totalShown());
            QVERIFY(!page.view.findChild<QWidget *>(u"clearMemoryButton"_s)->isVisible());
        }
        MemoryHold other(path, MemoryHold::Kind::writing);
        QVERIFY(other.isHeld());
        HeldMemoryPage page;
        QTRY_COMPARE_WITH_TIMEOUT(page.total(), u"2"_s, heldPageTimeoutMs);
        QVERIFY(page.totalShown());
        // The warning is modal: it is read and closed when it shows.
        QString warned;
        QTimer closer;
        connect(&closer, &QTimer::timeout, &page.view, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box == page.view.clearConfirmation())
                return;
            warned = box->text();
            box->close();
        });
        closer.start(20);
        page.view.requestClearTranslationMemory();
        QMessageBox *question = page.view.clearConfirmation();
        QVERIFY(question && question->isVisible());
        for (QAbstractButton *button : question->buttons()) {
            if (button->text() == u"Clear All"_s)
                button->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!warned.isEmpty(), heldPageTimeoutMs);
        QCOMPARE(warned, u"The translation memory could not be cleared: 2 stored translations remain. "_s +
                             heldPageNotice);
        QCOMPARE(page.total(), u"2"_s);
        QCOMPARE(page.notice()->text(), heldPageNotice);
    }
};

QTEST_MAIN(TestSettingsHeldMemory)
#include "tst_SettingsHeldMemory.moc"
