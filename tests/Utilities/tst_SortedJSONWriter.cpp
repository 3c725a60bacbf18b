/*
 * Fixes the exact bytes that the JSON writer produces, so a change of spacing, escaping, number
 * format or key order shows up as a failure. A table of inputs is parsed, written and compared
 * with the expected text, then parsed again to show that no value was changed. Top-level arrays go
 * through a separate overload and have their own test.
 */
#include "Drellin/Utilities/SortedJSONWriter.h"

#include <QJsonDocument>
#include <QtTest>

class TestSortedJSONWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesGoldenBytes_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");

        // Objects get sorted keys at each depth, while array elements keep their order. Each level
        // indents by two spaces, a space stands on both sides of the colon, and no line break
        // follows the last bracket.
        QTest::newRow("nested layout") << QByteArray("{\"b\":[1,{\"y\":true,\"x\":null}],\"a\":\"v\"}")
                                       << QByteArray("{\n"
                                                     "  \"a\" : \"v\",\n"
                                                     "  \"b\" : [\n"
                                                     "    1,\n"
                                                     "    {\n"
                                                     "      \"x\" : null,\n"
                                                     "      \"y\" : true\n"
                                                     "    }\n"
                                                     "  ]\n"
                                                     "}");
        // An empty container still spans lines: a blank line without indentation, then the closing
        // bracket at the depth of its key.
        QTest::newRow("empty containers") << QByteArray("{\"e\":{},\"l\":[]}")
                                          << QByteArray("{\n"
                                                        "  \"e\" : {\n"
                                                        "\n"
                                                        "  },\n"
                                                        "  \"l\" : [\n"
                                                        "\n"
                                                        "  ]\n"
                                                        "}");
        QTest::newRow("empty top level") << QByteArray("{}") << QByteArray("{\n\n}");
        // Slashes are escaped and control characters use short forms or four lower-case hex
        // digits, but characters beyond ASCII are written as raw UTF-8.
        QTest::newRow("escapes") << QByteArray(
                                        "{\"k\":\"a/b \\\"q\\\" \\\\ \\n\\t\\r\\b\\f \\u0001 \\u001f é 😀\"}")
                                 << QByteArray("{\n  \"k\" : \"a\\/b \\\"q\\\" \\\\ \\n\\t\\r\\b\\f \\u0001 "
                                               "\\u001f \xC3\xA9 \xF0\x9F\x98\x80\"\n}");
        QTest::newRow("slash in key")
            << QByteArray("{\"a/b\":false}") << QByteArray("{\n  \"a\\/b\" : false\n}");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it must stay an integer all
        // the way through. Whole doubles lose their fraction (1.0 becomes 1) and exponents have at
        // least two digits.
        QTest::newRow("numbers")
            << QByteArray("{\"a\":1.0,\"b\":-0.25,\"c\":9007199254740993,\"d\":1e-7,\"e\":11.5,\"f\":-3,"
                          "\"g\":1e300}")
            << QByteArray("{\n  \"a\" : 1,\n  \"b\" : -0.25,\n  \"c\" : 9007199254740993,\n  \"d\" : 1e-07,\n"
                          "  \"e\" : 11.5,\n  \"f\" : -3,\n  \"g\" : 1e+300\n}");
        // Plain code order would put "B" before "a_" and "item10" before "item02". Here letter
        // case only breaks ties, and digits compare as numbers, so 2 comes before 10.
        QTest::newRow("key order") << QByteArray(
                                          "{\"item10\":1,\"Item2\":2,\"b\":3,\"B\":4,\"a_\":5,\"item02\":6}")
                                   << QByteArray(
                                          "{\n  \"a_\" : 5,\n  \"B\" : 4,\n  \"b\" : 3,\n  \"Item2\" : 2,\n"
                                          "  \"item02\" : 6,\n  \"item10\" : 1\n}");
    }

    void writesGoldenBytes()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(input, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // object() gives an empty object for an array document, so the inputs in the table must be
        // top-level objects.
        const QByteArray written = SortedJSONWriter::write(document.object());
        QCOMPARE(written, expected);
        // What we write must read back as the same value.
        QCOMPARE(QJsonDocument::fromJson(written).object(), document.object());
    }

    void writesTopLevelArray()
    {
        const QJsonArray array{QJsonObject{{"unitId", "1"}, {"jsonPath", QJsonArray{"body", "0"}}},
                               QJsonArray{}};
        QCOMPARE(SortedJSONWriter::write(array),
                 QByteArray("[\n  {\n    \"jsonPath\" : [\n      \"body\",\n      \"0\"\n"
                            "    ],\n    \"unitId\" : \"1\"\n  },\n  [\n\n  ]\n]"));
    }
};

QTEST_GUILESS_MAIN(TestSortedJSONWriter)
#include "tst_SortedJSONWriter.moc"
