// Settings on a desktop that has no keyring yet, with the tests' stand-in prompter answering the
// keyring's prompt for a new keyring's password: two keys refused as that prompt is dismissed, and
// one retry, raise one prompt each; the keyring made by the last takes both, and Settings says so.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/Settings.h"

#include "Views/Settings/KeyringPromptsPage.h"

#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestSettingsWithoutKeyring : public QObject
{
    Q_OBJECT

private:
    PrivateKeyringSession m_session{PrivateKeyringSession::Keyrings::none, PrivateKeyringSession::Prompter::told};

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        QVERIFY(m_session.start());
        Settings::setShared(Settings());
    }

    void oneRetryMakesTheKeyringThatTakesBothKeys()
    {
        QCOMPARE(m_session.defaultKeyringPath(), QByteArray("/"));
        KeyringPromptsPage page;
        page.retryOverTwoRefusedKeys(m_session, "new-keyring-password",
                                     u" is not saved: the keyring refused it (The keychain could not store the "
                                     u"item: there is no default keyring, and none was made, as its prompt was "
                                     u"dismissed)."_s);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_session.defaultKeyringPath().startsWith("/org/freedesktop/secrets/collection/"));
        QCOMPARE(m_session.itemsIn(m_session.defaultKeyringPath()), 2);
    }
};

QTEST_MAIN(TestSettingsWithoutKeyring)
#include "tst_SettingsWithoutKeyring.moc"
