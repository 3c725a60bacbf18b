#include "Drellin/Models/WizardState.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;

namespace {

FilePtr fileAt(const QString &path)
{
    return std::make_shared<File>(path, QUrl::fromLocalFile(path));
}

} // namespace

class TestWizardState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsEmpty()
    {
        const WizardState state;
        QVERIFY(state.files().isEmpty());
        QVERIFY(state.selectedLanguages().isEmpty());
        QVERIFY(!state.translationError());
    }

    void filesNotifyOnlyWhenUrlsDiffer()
    {
        WizardState state;
        state.setFiles({fileAt(u"/a.txt"_s), fileAt(u"/b.txt"_s)});
        QSignalSpy spy(&state, &WizardState::filesChanged);

        // New objects for the same sources in the same order: silent, but stored.
        const QList<FilePtr> replacement{fileAt(u"/a.txt"_s), fileAt(u"/b.txt"_s)};
        state.setFiles(replacement);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(state.files().first(), replacement.first());

        state.setFiles({fileAt(u"/b.txt"_s), fileAt(u"/a.txt"_s)});
        QCOMPARE(spy.count(), 1);
        state.setFiles({fileAt(u"/b.txt"_s)});
        QCOMPARE(spy.count(), 2);
        state.setFiles({fileAt(u"/b.txt"_s), fileAt(u"/c.txt"_s)});
        QCOMPARE(spy.count(), 3);

        state.appendFile(fileAt(u"/d.txt"_s));
        QCOMPARE(spy.count(), 4);
        state.modifyFiles([](QList<FilePtr> &) {});
        QCOMPARE(spy.count(), 5);
    }

    void languagesCompareAsSets()
    {
        WizardState state;
        QSignalSpy spy(&state, &WizardState::selectedLanguagesChanged);
        state.setSelectedLanguages({Language::de, Language::fr, Language::ja});
        QCOMPARE(spy.count(), 1);
        state.setSelectedLanguages({Language::ja, Language::de, Language::fr});
        QCOMPARE(spy.count(), 1);
        // An in-place insert notifies even when the language is already there.
        state.insertSelectedLanguage(Language::de);
        QCOMPARE(spy.count(), 2);
    }

    void translationErrorEquality_data()
    {
        using Error = std::optional<TranslationErrorType>;
        using Kind = TranslationErrorType::Kind;
        QTest::addColumn<Error>("before");
        QTest::addColumn<Error>("after");
        QTest::addColumn<bool>("notifies");
        QTest::newRow("absent over absent") << Error() << Error() << false;
        QTest::newRow("apiKey over apiKey") << Error(Kind::apiKey) << Error(Kind::apiKey) << false;
        QTest::newRow("same unknown text") << Error(TranslationErrorType::unknown(u"boom"_s))
                                           << Error(TranslationErrorType::unknown(u"boom"_s)) << false;
        QTest::newRow("other unknown text") << Error(TranslationErrorType::unknown(u"boom"_s))
                                            << Error(TranslationErrorType::unknown(u"Boom"_s)) << true;
        QTest::newRow("rateLimited over apiKey") << Error(Kind::apiKey) << Error(Kind::rateLimited) << true;
        QTest::newRow("value over absent") << Error() << Error(Kind::serverError) << true;
        QTest::newRow("absent over value") << Error(Kind::connectionError) << Error() << true;
    }

    void translationErrorEquality()
    {
        QFETCH(std::optional<TranslationErrorType>, before);
        QFETCH(std::optional<TranslationErrorType>, after);
        QFETCH(bool, notifies);
        WizardState state;
        state.setTranslationError(before);
        QSignalSpy spy(&state, &WizardState::translationErrorChanged);
        state.setTranslationError(after);
        QCOMPARE(spy.count(), notifies ? 1 : 0);
        QCOMPARE(state.translationError(), after);
    }
};

QTEST_GUILESS_MAIN(TestWizardState)
#include "tst_WizardState.moc"
