#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"

#include <QtTest>

// The parsed-document cache keeps only the documents used last, so a long session that converts
// many large documents does not keep every one of them in memory.
class TestDocumentCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsTheDocumentsUsedLast()
    {
        using Cache = JSONSourceFile::DocumentCache<int>;
        Cache cache;
        const auto key = [](int i) { return QStringLiteral("doc-%1").arg(i); };
        for (int i = 0; i < Cache::capacity; ++i)
            cache.insert(key(i), {QJsonObject{{"n", i}}, {i}});
        // Looking the oldest up makes it the most recent, so the next one goes instead.
        QVERIFY(cache.find(key(0)));
        cache.insert(key(Cache::capacity), {QJsonObject(), {}});
        QVERIFY(!cache.find(key(1)));
        for (int i : {0, 2, int(Cache::capacity)})
            QVERIFY2(cache.find(key(i)), qPrintable(key(i)));
        // Replacing an entry does not grow the cache.
        cache.insert(key(0), {QJsonObject{{"n", 42}}, {42}});
        QCOMPARE(cache.find(key(0))->locations, QList<int>{42});
        QVERIFY(cache.find(key(2)));
    }
};

QTEST_GUILESS_MAIN(TestDocumentCache)
#include "tst_DocumentCache.moc"
