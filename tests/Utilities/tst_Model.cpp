/*
 * Pins the built-in model catalogue: the ids with their order, and samples of the names,
 * descriptions and ratings. It also ties the default settings to the catalogue, so changing a row
 * means changing the expected values here.
 */
#include "Drellin/Models/Settings.h"
#include "Drellin/Utilities/Model.h"

#include <QSet>
#include <QTest>

class TestModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogueRowsInDisplayOrder()
    {
        const QList<Model> &rows = Model::catalogue();
        QStringList ids;
        for (const Model &row : rows)
            ids.append(row.id);
        // QCOMPARE leaves the test when it fails, so this check of three ids also keeps the
        // indexes used below in range.
        QCOMPARE(ids, (QStringList{QStringLiteral("gpt-5.4-nano"), QStringLiteral("gpt-5.4-mini"),
                                   QStringLiteral("gpt-5.4")}));
        QCOMPARE(rows.at(0).name, QStringLiteral("GPT-5.4 nano"));
        QCOMPARE(rows.at(2).description,
                 QStringLiteral("Best intelligence for complex translations and professional workflows"));
        const ModelStats &mini = rows.at(1).stats;
        QCOMPARE((QList<qint64>{mini.speed, mini.intelligence, mini.price}), (QList<qint64>{4, 4, 4}));
        const ModelStats &full = rows.at(2).stats;
        QCOMPARE((QList<qint64>{full.speed, full.intelligence, full.price}), (QList<qint64>{3, 5, 2}));
        for (const Model &row : rows)
            QCOMPARE(row.stats.provider, QStringLiteral("OpenAI"));
        // Row 1 is gpt-5.4-mini by the order checked above.
        QCOMPARE(Settings::defaultSettings().model, rows.at(1).id);
    }
};

QTEST_GUILESS_MAIN(TestModel)
#include "tst_Model.moc"
