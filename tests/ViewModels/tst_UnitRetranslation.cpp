#include "Drellin/ViewModels/UnitRetranslation.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestUnitRetranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The error is shown on the review screen: the document's name in it cannot reverse its own
    // end or break the line.
    void unitGoneErrorShowsTheDocumentNameNeutralised()
    {
        UnitRetranslationRequest request;
        request.file =
            std::make_shared<File>(u"invoice\u202Etxt.md"_s, QUrl::fromLocalFile(u"/tmp/invoice.md"_s));
        request.targetLanguage = Constants::Language::de;
        request.unitId = u"u7"_s;
        QCOMPARE(UnitRetranslation::unitGoneError(request).description(),
                 u"Unit u7 is no longer in the "_s + Constants::name(Constants::Language::de) +
                     u" translation of \"invoice\uFFFDtxt.md\", so it was not retranslated."_s);
    }
};

QTEST_GUILESS_MAIN(TestUnitRetranslation)
#include "tst_UnitRetranslation.moc"
