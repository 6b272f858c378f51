#pragma once

#include "core/AppUrlSchemes.h"

#include <QApplication>
#include <QTest>

// A test's main for screens with web views: as the app does, the "json" scheme is known before
// the application object exists.
#define VELMORA_WEBENGINE_TEST_MAIN(TestClass)                                                                         \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        AppUrlSchemes::registerSchemes();                                                                              \
        QApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
