#pragma once

// The tests of a folder share one program: each test registers its main under its ctest name,
// and the program's first argument picks which one runs (QtTest's options follow it).
namespace TestPrograms {
using Entry = int (*)(int argc, char *argv[]);
bool add(const char *name, Entry entry);
} // namespace TestPrograms

// Opens the definition of this test's main, registered under VELMORA_TEST_NAME (set for each
// test by velmora_test):  VELMORA_TEST_MAIN_FUNCTION { ...; return QTest::qExec(...); }
#define VELMORA_TEST_MAIN_FUNCTION                                                                                     \
    static int velmoraTestMain(int argc, char *argv[]);                                                                \
    [[maybe_unused]] static const bool velmoraTestRegistered = TestPrograms::add(VELMORA_TEST_NAME, velmoraTestMain);  \
    static int velmoraTestMain(int argc, char *argv[])
