#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Views/Settings/SettingsView.h"

#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QtTest>

using namespace Qt::StringLiterals;

// A translation memory whose file is damaged: the settings page says that the memory cannot be
// used and where its file is, rather than show an empty memory, and the file stays as it was.
class TestSettingsDamagedMemory : public QObject
{
    Q_OBJECT

private:
    // A database's header over bytes that are none.
    const QByteArray m_damaged = QByteArray("SQLite format 3", 16) + QByteArray(4080, '\x7f');

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // Before anything opens the memory of this process.
        const QString path = TranslationMemoryManager::defaultDatabasePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(m_damaged), m_damaged.size());
    }

    void theSettingsPageSaysTheMemoryCannotBeUsed()
    {
        SettingsView view(Settings::shared(), std::make_shared<PresetFolderChooser>(QString()));
        view.resize(900, 1000);
        view.show();
        const auto *notice = view.findChild<QLabel *>(u"translationMemoryNotice"_s);
        QVERIFY(notice);
        // The memory is read off the window's thread.
        QTRY_VERIFY(notice->isVisible());
        QVERIFY2(notice->text().contains(u"its file is damaged"_s), qPrintable(notice->text()));
        QVERIFY(notice->text().contains(TranslationMemoryManager::defaultDatabasePath()));
        QVERIFY(!view.findChild<QWidget *>(u"clearMemoryButton"_s)->isVisible());
        WizardTestSupport::grab(view.findChild<QWidget *>(u"translationMemorySection"_s),
                                u"settings-memory-damaged"_s);

        QFile file(TranslationMemoryManager::defaultDatabasePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_damaged);
    }
};

QTEST_MAIN(TestSettingsDamagedMemory)
#include "tst_SettingsDamagedMemory.moc"
