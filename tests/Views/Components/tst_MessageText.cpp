#include "Drellin/App/AppTheme.h"
#include "Drellin/Views/Components/MessageText.h"
#include "Drellin/Views/Components/Theme.h"

#include "support/WizardTestSupport.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestMessageText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    // A message is shown whole in a column of fixed width: a path too long for a line breaks
    // within it, the column is as tall as the text up to the limit, and past it the text scrolls
    // (every line can still be reached); it can always be selected.
    void showsTheWholeMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("one line") << u"Export cancelled"_s << false;
        QTest::newRow("a long path")
            << u"Could not write \"/home/someone/Documents/translations/"
               u"the-quarterly-report-for-the-board-of-directors/final/"
               u"quarterly-report_Portuguese (Brazil).md\": No space left on device"_s
            << false;
        QString documents;
        for (int document = 1; document <= 12; ++document)
            documents +=
                u"\u201Cchapter-%1.md\u201D (German) was not translated: Could not read "
                u"\"/home/someone/Documents/book/chapter-%1.md\": Permission denied\n"_s.arg(document);
        QTest::newRow("twelve documents left out") << documents.trimmed() << true;
    }

    void showsTheWholeMessage()
    {
        QFETCH(QString, message);
        QFETCH(bool, scrolls);
        constexpr int limit = 200;
        QWidget column;
        column.setFixedWidth(300);
        auto *layout = new QVBoxLayout(&column);
        auto *text = new MessageText(Theme::font(13), Qt::white, limit, &column);
        text->setTextAlignment(Qt::AlignHCenter);
        text->setText(message);
        layout->addWidget(text);
        layout->addStretch(1);
        column.resize(300, 600);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));

        QCOMPARE(text->text(), message);
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(text->isReadOnly());
        // Nothing runs past the right edge.
        QVERIFY(text->document()->idealWidth() <= text->viewport()->width());
        const int textHeight = int(std::ceil(text->document()->size().height()));
        QCOMPARE(text->verticalScrollBar()->maximum() > 0, scrolls);
        if (scrolls)
            QCOMPARE(text->height(), limit);
        else
            QCOMPARE(text->height(), textHeight);
        // Every block keeps the alignment asked for.
        QCOMPARE(text->document()->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
        WizardTestSupport::grab(&column, u"message-text-"_s + QString::fromLatin1(QTest::currentDataTag()));
    }
};

QTEST_MAIN(TestMessageText)
#include "tst_MessageText.moc"
