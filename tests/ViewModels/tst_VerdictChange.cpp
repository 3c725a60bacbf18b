// Changes of one unit's verdict that overlap: each copies the language's verdicts off the window's
// thread, and every one that lands is kept, none that was dropped is, and the one landed later is
// applied last. In the usual orders the window's thread copies nothing.
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/ViewModels/VerdictChange.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <map>
#include <thread>

using namespace Qt::StringLiterals;
using Constants::Language;

namespace {

// The changes a script names, each setting its name as the feedback of one unit, and how often
// one of them was applied on the window's thread: each time, to every verdict of the language.
struct Changes
{
    FilePtr file{std::make_shared<File>(u"notes.txt"_s, QUrl::fromLocalFile(u"/tmp/notes.txt"_s), nullptr,
                                        u"NOTES"_s)};
    bool sameUnit{false};
    std::atomic<int> onWindowThread{0};
    std::map<QChar, std::shared_ptr<VerdictChange>> asked;

    QString unitOf(QChar name) const { return sameUnit ? u"1"_s : QString::number(name.unicode() - 'A' + 1); }

    VerdictChange::Change change(QChar name)
    {
        return [this, unit = unitOf(name), name](File::UnitScores &verdicts) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++onWindowThread;
            verdicts[unit].feedback = name;
        };
    }

    void copyAtOnce(const QList<QChar> &names)
    {
        std::vector<std::thread> threads;
        for (const QChar name : names)
            threads.emplace_back([change = asked.at(name)] { change->makeCopy(); });
        for (std::thread &thread : threads)
            thread.join();
    }
};

File::UnitScores fourVerdicts()
{
    File::UnitScores verdicts;
    for (const QString &id : {u"1"_s, u"2"_s, u"3"_s, u"4"_s})
        verdicts.insert(id, {id, 7, u"first"_s, QString(), 1});
    return verdicts;
}

} // namespace

class TestVerdictChange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { workPool()->waitForDone(); }

    // A script: "A+" asks for change A on the window's thread, "Ac" makes its copy on a thread
    // of its own, "A|B" makes both copies at once, "Al" lands it, "Ax" drops it (a cancelled
    // back-translation, a failed write, a closed step), "O" changes the verdicts otherwise.
    void overlappingChangesLandInTheirOrder_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("sameUnit");
        QTest::addColumn<int>("copiesOnWindowThread");

        QTest::newRow("retranslations written one after another") << u"A+ B+ Ac Al Bc Bl"_s << false << 0;
        QTest::newRow("copied before the one before landed") << u"A+ B+ Ac Bc Al Bl"_s << false << 0;
        QTest::newRow("three overlapping") << u"A+ B+ C+ Ac Bc Al Cc Bl Cl"_s << false << 0;
        QTest::newRow("one unit, the later wins") << u"A+ B+ Ac Bc Al Bl"_s << true << 0;
        QTest::newRow("one unit written one after another") << u"A+ B+ Ac Al Bc Bl"_s << true << 0;
        QTest::newRow("a back-translation while a retranslation is written")
            << u"A+ B+ Bc Ac Bl Al"_s << false << 0;
        QTest::newRow("one unit, the earlier asked lands last") << u"A+ B+ Bc Ac Bl Al"_s << true << 0;
        QTest::newRow("landed against the order of the copies") << u"A+ B+ Ac Bc Bl Al"_s << false << 2;
        QTest::newRow("one unit, landed against the order of the copies")
            << u"A+ B+ Ac Bc Bl Al"_s << true << 2;
        QTest::newRow("copied at once") << u"A+ B+ A|B Al Bl"_s << true << 2;
        QTest::newRow("the first dropped before the second copied") << u"A+ B+ Ac Ax Bc Bl"_s << false << 0;
        QTest::newRow("the first dropped after the second copied") << u"A+ B+ Ac Bc Ax Bl"_s << false << 1;
        QTest::newRow("a third after the first was dropped") << u"A+ B+ C+ Ac Bc Ax Bl Cc Cl"_s << false << 1;
        QTest::newRow("the first dropped without a copy") << u"A+ B+ Ax Bc Bl"_s << false << 0;
        QTest::newRow("the last dropped") << u"A+ B+ Bc Bl Ac Ax C+ Cc Cl"_s << false << 0;
        QTest::newRow("changed otherwise meanwhile") << u"A+ B+ Ac Al O Bc Bl"_s << false << 1;
        QTest::newRow("asked after the one before landed") << u"A+ Ac Al B+ Bc Bl"_s << false << 0;
    }

    void overlappingChangesLandInTheirOrder()
    {
        QFETCH(QString, script);
        QFETCH(bool, sameUnit);
        QFETCH(int, copiesOnWindowThread);
        Changes changes;
        changes.sameUnit = sameUnit;
        File::UnitScores &verdicts = changes.file->qualityScores()[Language::de];
        verdicts = fourVerdicts();
        // The preview shares them, as in the review step.
        const File::UnitScores preview = verdicts;
        // What the verdicts must hold: every change that landed, in the order they landed.
        File::UnitScores expected = fourVerdicts();

        for (const QString &step : script.split(u' ')) {
            const QChar name = step.front();
            if (step == u"O") {
                verdicts[u"4"_s].feedback = u"otherwise"_s;
                expected[u"4"_s].feedback = u"otherwise"_s;
            } else if (step.size() == 3 && step[1] == u'|') {
                changes.copyAtOnce({name, step[2]});
            } else if (step[1] == u'+') {
                changes.asked[name] =
                    std::make_shared<VerdictChange>(changes.file, Language::de, changes.change(name));
            } else if (step[1] == u'c') {
                changes.copyAtOnce({name});
            } else if (step[1] == u'l') {
                QCOMPARE(&changes.asked.at(name)->land(), &verdicts);
                changes.asked.erase(name);
                expected[changes.unitOf(name)].feedback = name;
            } else {
                changes.asked.erase(name);
            }
        }

        QVERIFY(changes.onWindowThread <= copiesOnWindowThread);
        QCOMPARE(verdicts.size(), expected.size());
        for (auto each = expected.cbegin(); each != expected.cend(); ++each)
            QCOMPARE(verdicts.value(each.key()).feedback, each->feedback);
        QCOMPARE(preview.value(u"1"_s).feedback, u"first"_s);
    }
};

QTEST_GUILESS_MAIN(TestVerdictChange)
#include "tst_VerdictChange.moc"
