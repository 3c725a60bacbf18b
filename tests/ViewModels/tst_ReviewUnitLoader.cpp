#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/ViewModels/ReviewUnitLoader.h"
#include "support/WorkingFileFixtures.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// A value whose freeing waits for the test's word: a step's rows that take a while to free.
struct SlowToFree
{
    std::shared_ptr<QSemaphore> entered = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> mayEnd = std::make_shared<QSemaphore>();

    struct Held
    {
        std::shared_ptr<QSemaphore> entered;
        std::shared_ptr<QSemaphore> mayEnd;
        ~Held()
        {
            entered->release();
            mayEnd->acquire();
        }
    };
    std::unique_ptr<Held> held() const { return std::unique_ptr<Held>(new Held{entered, mayEnd}); }
};

} // namespace

class tst_ReviewUnitLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The step that opens as another closes reads its rows only once the closed step's rows are
    // freed, so that the two are never held side by side; and it reads them then.
    void aLoadWaitsForTheRowsAClosedStepLetsGoOf()
    {
        const FilePtr file = WorkingFileFixtures::fileWithWorkingFile(QStringLiteral("doc"), 3);
        const SlowToFree slow;
        std::atomic<bool> delivered{false};
        qsizetype rows = -1;

        // As the wizard swaps its steps: the closed step's rows go, and the next step loads. The
        // swap runs from the event loop, as the wizard's does: a deletion asked for outside any
        // event handling would be put off behind the load's start, which the window never sees.
        QObject context;
        auto *closed = new QObject;
        QObject::connect(closed, &QObject::destroyed,
                         [held = std::shared_ptr(slow.held())]() mutable { releaseOnPool(std::move(held)); });
        QMetaObject::invokeMethod(
            &context,
            [&] {
                closed->deleteLater();
                ReviewUnitLoader::load(&context, {file}, {}, [&](ReviewUnitLoader::Loaded loaded) {
                    rows = loaded.rows.size();
                    delivered = true;
                });
            },
            Qt::QueuedConnection);

        // The freeing is let end however the test ends, or the pool would wait for it forever.
        const auto unblock = qScopeGuard([&] { slow.mayEnd->release(); });
        QTRY_VERIFY(slow.entered->available() > 0);
        // While the rows are being freed the load waits; a small file would be read long since.
        QTest::qWait(300);
        QVERIFY(!delivered);
        slow.mayEnd->release();
        QTRY_VERIFY(delivered);
        QCOMPARE(rows, 3);
    }
};

QTEST_GUILESS_MAIN(tst_ReviewUnitLoader)
#include "tst_ReviewUnitLoader.moc"
