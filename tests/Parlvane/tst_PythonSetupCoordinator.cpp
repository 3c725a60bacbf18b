/*
 * Checks two static functions of PythonSetupCoordinator against tables of rows: whether a
 * requirements text names anything to install, and how one line of pip's output moves the setup
 * progress. Each slot ending in _data() fills the table, and the slot of the same name then runs
 * once per row. No coordinator is created and no pip is run.
 */
#include "Parlvane/PythonSetupCoordinator.h"

#include <QTest>

using namespace parlvane;

class tst_PythonSetupCoordinator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void packagesAreListed_data()
    {
        QTest::addColumn<QByteArray>("requirements");
        QTest::addColumn<bool>("lists");
        QTest::newRow("empty") << QByteArray() << false;
        // Blank, whitespace-only and indented comment lines, the last one ending in a carriage
        // return too, must all count as nothing to install.
        QTest::newRow("comments and blank lines")
            << QByteArray("# standard library only\n\n   \n\t# indented comment\r\n") << false;
        QTest::newRow("one package") << QByteArray("# pinned\nrequests==2.31\n") << true;
        QTest::newRow("package after a comment-only line, no final line end")
            << QByteArray("#x\nlxml") << true;
        QTest::newRow("package with a trailing comment") << QByteArray("six # for py2\n") << true;
        // "#" inside a word is no comment for pip: this line names something to install.
        QTest::newRow("hash inside a word") << QByteArray("pkg#egg\n") << true;
        QTest::newRow("option line") << QByteArray("--index-url https://example.org/simple\n") << true;
    }

    void packagesAreListed()
    {
        QFETCH(QByteArray, requirements);
        QFETCH(bool, lists);
        QCOMPARE(PythonSetupCoordinator::listsPackages(requirements), lists);
    }

    void pipOutputMovesTheProgress_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after"); // negative: no update
        QTest::newRow("collecting") << "Collecting requests==2.31" << 0.45 << 0.46;
        // The cap wins even over a higher earlier value: a step of 0.01 from 0.7 would give 0.71,
        // yet 0.55 is expected.
        QTest::newRow("collecting near the cap") << "Collecting idna" << 0.7 << 0.55;
        QTest::newRow("already satisfied") << "Requirement already satisfied: six" << 0.45 << 0.46;
        QTest::newRow("indented download")
            << "  Downloading requests-2.31.0-py3-none-any.whl (62 kB)" << 0.5 << 0.53;
        QTest::newRow("building capped") << "Building wheel for x (pyproject.toml)" << 0.91 << 0.92;
        QTest::newRow("installing") << "Installing collected packages: six" << 0.6 << 0.63;
        // The closing line jumps from 0.5 straight to 0.95 instead of adding a small step.
        QTest::newRow("installed") << "Successfully installed six-1.16.0" << 0.5 << 0.95;
        QTest::newRow("anything else") << "  Using cached six.whl" << 0.5 << -1.0;
    }

    void pipOutputMovesTheProgress()
    {
        QFETCH(QString, line);
        QFETCH(double, before);
        QFETCH(double, after);
        const auto next = PythonSetupCoordinator::pipProgress(line, before);
        QCOMPARE(next.has_value(), after >= 0);
        // Dereferenced only when set. QCOMPARE compares doubles approximately, so a sum such as
        // 0.45 + 0.01 need not equal 0.46 to the last bit.
        if (next)
            QCOMPARE(*next, after);
    }
};

QTEST_GUILESS_MAIN(tst_PythonSetupCoordinator)
#include "tst_PythonSetupCoordinator.moc"
