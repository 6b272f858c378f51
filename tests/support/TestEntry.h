#pragma once

// Read before each test's own source (velmora_test passes it with -include; a batch of tests
// includes it first): QtTest's QTEST_MAIN and QTEST_GUILESS_MAIN then register the test's main
// in its folder's program instead of defining main().
#include "tests/support/TestPrograms.h"

#include <QtTest/qtest.h>

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                                            \
    VELMORA_TEST_MAIN_FUNCTION                                                                                         \
    {                                                                                                                  \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                             \
        __VA_ARGS__                                                                                                    \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
