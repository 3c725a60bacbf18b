#pragma once

// Every test file of a folder is built into one executable, and each file still runs as a
// process of its own: `tst_<Folder> <Name>` runs the class of tst_<Name>.cpp. This header is
// included ahead of every test file, so the files keep ending in QTEST_MAIN and friends: the
// macro registers the class's runner instead of defining main(). The runner is named after the
// class, so that the files of a folder can also be compiled together as one unity batch.

#include <QtTest/qtest.h>

namespace TestCaseRegistry {

using Runner = int (*)(int argc, char *argv[]);

// Registers the runner of the test file `sourcePath` under the file's name without "tst_".
bool add(const char *sourcePath, Runner runner);

} // namespace TestCaseRegistry

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                                  \
    static int lirnRun##TestObject(int argc, char *argv[])                                                     \
    {                                                                                                      \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                                            \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                 \
        __VA_ARGS__                                                                                        \
        TestObject tc;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                         \
        return QTest::qExec(&tc, argc, argv);                                                              \
    }                                                                                                      \
    [[maybe_unused]] static const bool lirnRegistered##TestObject = TestCaseRegistry::add(__FILE__, &lirnRun##TestObject);
