#pragma once

#include "core/AppUrlSchemes.h"
#include "tests/support/TestPrograms.h"

#include <QApplication>
#include <QTest>

// A test's main for screens with web views: as the app does, the "json" scheme is known before
// the application object exists.
#define VELMORA_WEBENGINE_TEST_MAIN(TestClass)                                                                         \
    VELMORA_TEST_MAIN_FUNCTION                                                                                         \
    {                                                                                                                  \
        AppUrlSchemes::registerSchemes();                                                                              \
        QApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
