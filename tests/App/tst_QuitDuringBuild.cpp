// Quitting while working files are built: a process of the test's own takes a long text in,
// chooses every language and quits as soon as the first working file is being built, as the
// window's Quit does. It must end normally; what was running is finished, what was queued is
// never started.
#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/LanguageSelectionViewModel.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr char quittingText[] = "LIRN_QUIT_DURING_BUILD_TEXT";

// The quitting process: the wizard of a window with one text, every language chosen, and a
// quit once the builds have begun. The wizard goes before the application object, and the
// process ends with the statics' destruction, as the application's run() does.
int quitWhileBuilding(const QString &text)
{
    int argc = 1;
    char name[] = "quitting";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const QDir workingFolder(TranslationSessionManager::shared().xliffDirectory());
    const int quit = [&] {
        TranslationWizard wizard(std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        if (!WizardTestSupport::takeIn(*wizard.fileUploadViewModel(), {QUrl::fromLocalFile(text)}) ||
            wizard.state()->files().size() != 1)
            return 3;
        const QString fileId = wizard.state()->files().first()->id();
        wizard.languageSelectionViewModel()->selectAllLanguages();
        if (!wizard.state()->isPreparing(fileId))
            return 4;
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }();
    // The wizard is gone, as when the window closes: the build that ran has ended with it.
    if (workingFolder.entryList({QStringLiteral("*.xliff")}, QDir::Files).size() != 1)
        return 5;
    return quit;
}

} // namespace

class TestQuitDuringBuild : public QObject
{
    Q_OBJECT

public:
    // Runs before the test's own application exists: in the quitting process, nothing else runs.
    static void initMain()
    {
        if (qEnvironmentVariableIsSet(quittingText))
            std::exit(quitWhileBuilding(qEnvironmentVariable(quittingText)));
    }

private Q_SLOTS:
    void quitEndsNormallyWhileWorkingFilesAreBuilt()
    {
        QTemporaryDir sources;
        QByteArray text;
        for (int line = 0; text.size() < 6'000'000; ++line)
            text += "Line " + QByteArray::number(line) + " of a long manual. It has two sentences.\n";
        const QString path = sources.filePath(u"manual.txt"_s);
        FileAccess::writeAtomically(path, text);

        const QDir workingFolder(TranslationSessionManager::shared().xliffDirectory());
        for (int quit = 0; quit < 4; ++quit) {
            QProcess quitting;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(quittingText), path);
            quitting.setProcessEnvironment(environment);
            quitting.setProcessChannelMode(QProcess::MergedChannels);
            quitting.start(QCoreApplication::applicationFilePath(), {u"QuitDuringBuild"_s});
            QVERIFY(quitting.waitForFinished(120000));
            const QByteArray output = quitting.readAll();
            QVERIFY2(quitting.exitStatus() == QProcess::NormalExit, output.constData());
            QVERIFY2(quitting.exitCode() == 0, output.constData());

            // The conversion that ran was finished; the languages queued behind it never began.
            const QStringList built = workingFolder.entryList({u"*.xliff"_s}, QDir::Files);
            QVERIFY2(built.size() == 1, qPrintable(built.join(u", "_s)));
            QVERIFY(QFile::remove(workingFolder.filePath(built.first())));
        }
    }
};

QTEST_MAIN(TestQuitDuringBuild)
#include "tst_QuitDuringBuild.moc"
