/*
 * Checks how the working files of documents are built in the background: which token unit a
 * document is split by, that overlapping requests share one build, and what is left when the owner
 * is retired. The two build tests put files and languages into a WizardState, call buildMissing
 * and let the event loop turn until the builds settle or their owner is destroyed. Outcomes are
 * read from signals and from the paths and unit counts kept in the File.
 */
#include "Drellin/ViewModels/WorkingFileBuilds.h"

#include "Drellin/Models/WizardState.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/TranslationParameters/TokenUnitTranslationParameter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::TokenUnit;

// Lets the optional be a column of the test table. An empty one is the expected value for files
// that are converted whole.
Q_DECLARE_METATYPE(std::optional<TokenUnit>)

class TestWorkingFileBuilds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The one rule both steps and the review's rebuild use.
    void tokenUnit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("indices");
        QTest::addColumn<std::optional<TokenUnit>>("expected");
        QTest::newRow("none") << u"a.txt"_s << QList<int>() << std::optional(TokenUnit::sentence);
        QTest::newRow("paragraph") << u"a.txt"_s << QList<int>{1} << std::optional(TokenUnit::paragraph);
        QTest::newRow("document") << u"a.txt"_s << QList<int>{2} << std::optional(TokenUnit::document);
        // An index outside the choices falls back to sentence, the same result as with no
        // parameter at all.
        QTest::newRow("out of range") << u"a.txt"_s << QList<int>{7} << std::optional(TokenUnit::sentence);
        // Two parameters are appended, with index 0 (sentence) and index 2 (document); the first
        // one decides.
        QTest::newRow("first counts") << u"a.txt"_s << QList<int>{0, 2} << std::optional(TokenUnit::sentence);
        // A name without a suffix still follows its parameter, unlike the two kinds below.
        QTest::newRow("no kind") << u"notes"_s << QList<int>{1} << std::optional(TokenUnit::paragraph);
        // Converted whole, whatever the parameters say.
        QTest::newRow("markdown") << u"a.md"_s << QList<int>{1} << std::optional<TokenUnit>();
        QTest::newRow("catalogue") << u"a.xcstrings"_s << QList<int>{2} << std::optional<TokenUnit>();
    }

    void tokenUnit()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, indices);
        QFETCH(std::optional<TokenUnit>, expected);
        File file(name, QUrl::fromLocalFile(u"/tmp/"_s + name));
        for (const int index : indices) {
            auto parameter = std::make_shared<TokenUnitTranslationParameter>();
            parameter->setSelectedIndex(index);
            file.configuration()->translationParameters().append(parameter);
        }
        QCOMPARE(WorkingFileBuilds::tokenUnitOf(file), expected);
    }

    // Asked twice (by the languages step and by the run) while queued or running, a working
    // file is built once; asked again once it has failed, it is built again.
    void eachWorkingFileIsBuiltOnceWhileAsked()
    {
        QTemporaryDir sources;
        WizardState state;
        WorkingFileBuilds builds(&state);
        // The source is not on disk yet, so each build fails at first.
        const auto gone =
            std::make_shared<File>(u"gone.txt"_s, QUrl::fromLocalFile(sources.filePath(u"gone.txt"_s)));
        state.setFiles({gone});
        state.setSelectedLanguages({Language::de, Language::ja});
        QSignalSpy failed(&builds, &WorkingFileBuilds::failed);
        QSignalSpy built(&state, &WizardState::workingFilesChanged);
        builds.buildMissing();
        // No event loop has run since the first call, so its builds are still pending when this
        // one asks for the same files.
        builds.buildMissing();
        QVERIFY(state.isPreparing(gone->id()));
        QTRY_VERIFY(builds.isSettled());
        // One failure for each of the two languages; four would mean that the second request had
        // started builds of its own.
        QCOMPARE(failed.size(), 2);
        QCOMPARE(built.size(), 0);
        QVERIFY(!state.isPreparing(gone->id()));

        // The same owner is asked again once the source exists, which shows that an earlier
        // failure does not block a new build. The failure count then stays at 2, and the single
        // sentence gives one unit per language.
        FileAccess::writeAtomically(sources.filePath(u"gone.txt"_s), "Back again.\n");
        builds.buildMissing();
        QTRY_VERIFY(builds.isSettled());
        QCOMPARE(failed.size(), 2);
        QCOMPARE(gone->xliffUnitCounts().value(Language::de), 1);
        QCOMPARE(gone->xliffUnitCounts().value(Language::ja), 1);
        // Each one built is announced, so that the session's records name it at once.
        QCOMPARE(built.size(), 2);
    }

    // The run was replaced: nothing queued starts, nothing running is recorded, and the owner
    // goes once its running build has ended.
    void aRetiredOwnerRecordsNothingAndGoes()
    {
        QTemporaryDir sources;
        QByteArray text;
        // About 3 MB of text keeps a build busy long enough for the owner to be retired in the
        // middle of it.
        for (int line = 0; text.size() < 3'000'000; ++line)
            text += "Line " + QByteArray::number(line) + " of a long manual.\n";
        FileAccess::writeAtomically(sources.filePath(u"manual.txt"_s), text);
        const auto manual =
            std::make_shared<File>(u"manual.txt"_s, QUrl::fromLocalFile(sources.filePath(u"manual.txt"_s)));
        WizardState state;
        state.setFiles({manual});
        state.setSelectedLanguages({Language::de, Language::fr});
        // Made with new because a retired owner destroys itself; the pointer must not be used
        // after retire().
        auto *builds = new WorkingFileBuilds(&state);
        QSignalSpy gone(builds, &QObject::destroyed);
        builds->buildMissing();
        QVERIFY(!builds->isSettled());
        bool answered = false;
        builds->whenSettled(this, [&answered] { answered = true; });
        builds->retire();
        // wait() counts only a signal that arrives while it runs, so the owner has to outlive the
        // retire() call and go later, from the event loop.
        QVERIFY(gone.wait(30000));
        QVERIFY(manual->xliffPaths().isEmpty());
        // Retiring is not settling: the callback given to whenSettled is dropped without being
        // called.
        QVERIFY(!answered);
    }
};

QTEST_GUILESS_MAIN(TestWorkingFileBuilds)
#include "tst_WorkingFileBuilds.moc"
