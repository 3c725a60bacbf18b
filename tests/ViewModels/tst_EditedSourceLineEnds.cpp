/*
 * Checks that a document keeps its own line ends after its source was edited as LF text. A small
 * document is written with the line end of the data row, turned into a working file, rebuilt from
 * the edited text and exported again. The working file comes from the plain-text or the Markdown
 * strategy, chosen by the file name, and the same strategy exports the rebuilt one.
 */
#include "Drellin/Models/File.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/MarkdownXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/PlainTextXLIFFStrategy.h"
#include "Drellin/ViewModels/WorkingFileRebuild.h"

#include "support/ScratchFolder.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;

// A source edited in the review (the editor gives LF line ends) is translated again and exported
// in the line ends of the user's document.
class TestEditedSourceLineEnds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editedSourceKeepsTheDocumentsLineEnds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("text, CR LF") << u"letter.txt"_s << QByteArray("\r\n");
        QTest::newRow("text, CR alone") << u"letter.txt"_s << QByteArray("\r");
        QTest::newRow("text, LF") << u"letter.txt"_s << QByteArray("\n");
        QTest::newRow("Markdown, CR LF") << u"guide.md"_s << QByteArray("\r\n");
    }

    void editedSourceKeepsTheDocumentsLineEnds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, lineEnd);
        ScratchFolder folder;
        // For the CR LF row the document on disk is "First line.\r\nSecond line.\r\n".
        const QUrl source = folder.write(name, "First line." + lineEnd + "Second line." + lineEnd);
        File file(name, source);
        file.configuration()->setSourceLanguage(Language::enUS);
        const bool markdown = name.endsWith(u".md");
        PlainTextXLIFFStrategy plain;
        MarkdownXLIFFStrategy markdownStrategy;
        // The cast gives both branches the base type; the two strategy classes have no common type
        // of their own for the conditional.
        XLIFFStrategy &strategy = markdown ? static_cast<XLIFFStrategy &>(markdownStrategy) : plain;
        const QUrl working = QUrl::fromLocalFile(folder.filePath(u"doc-edited_de.xliff"_s));
        QVERIFY(strategy.writeXLIFF(source, working, Language::enUS, Language::de, std::nullopt) > 0);
        file.xliffPaths().insert(Language::de, working);

        // The rebuild goes to a second path, so the export below cannot pass by reading the first
        // working file.
        const QUrl rebuilt = QUrl::fromLocalFile(folder.filePath(u"doc-edited-again_de.xliff"_s));
        QVERIFY(WorkingFileRebuild::rebuildFromEditedSource(file, u"First line, edited.\nSecond line.\n"_s,
                                                            rebuilt, Language::de) > 0);
        // The edited text went in with "\n" alone, so any other line end here was restored from
        // the document. No target was ever filled in, so the export gives the source text.
        QCOMPARE(strategy.exportContents(rebuilt),
                 "First line, edited." + lineEnd + "Second line." + lineEnd);
    }
};

QTEST_GUILESS_MAIN(TestEditedSourceLineEnds)
#include "tst_EditedSourceLineEnds.moc"
