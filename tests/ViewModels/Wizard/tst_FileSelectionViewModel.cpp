#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"

#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using Constants::Language;
using Constants::TextMimeType;

class TestFileSelectionViewModel : public QObject
{
    Q_OBJECT

private:
    static QUrl url(const QString &name) { return QUrl::fromLocalFile(QStringLiteral("/data/") + name); }

    static QStringList kinds(const Configuration &configuration)
    {
        QStringList result;
        for (const auto &parameter : configuration.translationParameters())
            result << parameter->title();
        return result;
    }

private Q_SLOTS:
    void acceptsSupportedExtensionsInAnyCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<TextMimeType>>("kind");
        QTest::addColumn<QStringList>("parameters");
        const QString tone = QStringLiteral("Translation Tone"), domain = QStringLiteral("Content Domain"),
                      unit = QStringLiteral("Translation Unit"),
                      context = QStringLiteral("Additional Context");
        QTest::newRow("Notes.TXT") << "Notes.TXT" << std::optional(TextMimeType::plain)
                                   << QStringList{tone, domain, unit, context};
        QTest::newRow("Guide.Markdown") << "Guide.Markdown" << std::optional(TextMimeType::markdown)
                                        << QStringList{tone, domain, context};
        QTest::newRow("readme.md") << "readme.md" << std::optional(TextMimeType::markdown)
                                   << QStringList{tone, domain, context};
    }

    void acceptsSupportedExtensionsInAnyCase()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<TextMimeType>, kind);
        QFETCH(QStringList, parameters);
        WizardState state;
        FileSelectionViewModel model(&state);
        model.addFiles({url(name)});
        QCOMPARE(state.files().size(), 1);
        const FilePtr file = state.files().first();
        QCOMPARE(file->name(), name);
        QCOMPARE(file->type(), kind);
        QCOMPARE(file->id().size(), 36);
        QCOMPARE(kinds(*file->configuration()), parameters);
        QCOMPARE(file->configuration()->sourceLanguage(), Language::enUS);
    }

    void dropsUnsupportedFilesSilently()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        QSignalSpy files(&state, &WizardState::filesChanged);
        model.addFiles({url("report.rtf"), url("README"), url("archive.md.zip")});
        QVERIFY(state.files().isEmpty());
        QCOMPARE(files.count(), 0);
        QVERIFY(!model.canProceed());
    }

    void appendsInOrderInOneChangeWithoutDuplicateTest()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        model.addFiles({url("first.txt")});
        QSignalSpy files(&state, &WizardState::filesChanged);
        model.addFiles({url("b.txt"), url("skip.rtf"), url("c.md"), url("b.txt")});
        QCOMPARE(files.count(), 1);
        QStringList names;
        for (const auto &file : state.files())
            names << file->name();
        QCOMPARE(names, (QStringList{"first.txt", "b.txt", "c.md", "b.txt"}));
        QCOMPARE(state.files().at(1)->url(), state.files().at(3)->url());
        QVERIFY(state.files().at(1)->id() != state.files().at(3)->id());
        QVERIFY(model.canProceed());
    }

    void catalogueGetsItsDeclaredSourceLanguage()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        model.addFiles({QUrl::fromLocalFile(TestEnvironment::fixture("intake/german.xcstrings"))});
        const auto &configuration = *state.files().first()->configuration();
        QCOMPARE(kinds(configuration).first(), QStringLiteral("Translation Scope"));
        QCOMPARE(kinds(configuration).size(), 4);
        QCOMPARE(configuration.sourceLanguage(), Language::de);
    }

    void removingClosesOnlyTheOpenPanel()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        model.addFiles({url("a.txt"), url("b.txt")});
        const QString a = state.files().at(0)->id(), b = state.files().at(1)->id();
        model.setExpandedFileId(a);
        model.removeFile(b);
        QCOMPARE(model.expandedFileId(), std::optional(a));
        model.removeFile(QStringLiteral("no-such-id"));
        QCOMPARE(state.files().size(), 1);
        model.removeFile(a);
        QVERIFY(state.files().isEmpty());
        QCOMPARE(model.expandedFileId(), std::nullopt);
    }

    void updateConfigChangesTheSharedConfiguration()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        model.addFiles({url("a.txt")});
        model.updateConfig(state.files().first()->id(), [](Configuration &configuration) {
            configuration.setSourceLanguage(Language::fr);
        });
        QCOMPARE(state.files().first()->configuration()->sourceLanguage(), Language::fr);
        bool called = false;
        model.updateConfig(QStringLiteral("unknown"), [&](Configuration &) { called = true; });
        QVERIFY(!called);
    }

    void xcstringsImportNarrowsTheDialog()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        model.startXcStringsImport();
        QCOMPARE(model.importerFilter(), FileSelectionViewModel::ImporterFilter::xcstrings);
        QVERIFY(model.showImporter());
    }

    void appStoreFieldsBecomeFiles()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        model.startAppStoreConnectImport();
        QVERIFY(model.showAppStoreConnectModal());
        model.setAppStoreDescription(QStringLiteral("  A great app.\nReally.  "));
        model.setAppStoreKeywords(QStringLiteral("notes,tasks"));
        QVERIFY(!model.canConfirmAppStoreConnect());
        model.confirmAppStoreConnectInput();
        QVERIFY(state.files().isEmpty());
        model.setAppStorePromotionalText(QStringLiteral("Now faster"));
        model.setAppStoreWhatsNew(QStringLiteral("   "));
        model.confirmAppStoreConnectInput();

        QVERIFY(!model.showAppStoreConnectModal());
        QStringList names;
        for (const auto &file : state.files()) {
            names << file->name();
            QCOMPARE(file->type(), std::optional(TextMimeType::appStoreConnect));
        }
        QCOMPARE(names, (QStringList{"App Store - Description", "App Store - Keywords",
                                     "App Store - Promotional Text"}));
        QFile written(state.files().first()->url().toLocalFile());
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(written.readAll()).object();
        QCOMPARE(object.value("field").toString(), QStringLiteral("description"));
        QCOMPARE(object.value("text").toString(), QStringLiteral("A great app.\nReally."));
        QVERIFY(QFileInfo(written).fileName().startsWith(QStringLiteral("AppStore-description-")));
    }
};

QTEST_GUILESS_MAIN(TestFileSelectionViewModel)
#include "tst_FileSelectionViewModel.moc"
