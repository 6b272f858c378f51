#pragma once

// The tests of a folder share one program: each test registers its main under its ctest name,
// and the program's first argument picks which one runs (QtTest's options follow it).
namespace TestPrograms {
using Entry = int (*)(int argc, char *argv[]);
bool add(const char *name, Entry entry);
} // namespace TestPrograms

// Opens the definition of this test's main, registered under VELMORA_TEST_NAME (set for each
// test by velmora_test):  VELMORA_TEST_MAIN_FUNCTION { ...; return QTest::qExec(...); }
// Its names are numbered: several tests may compile in one unit.
#define VELMORA_TEST_MAIN_FUNCTION VELMORA_TEST_MAIN_FUNCTION_NUMBERED(__COUNTER__)
#define VELMORA_TEST_MAIN_FUNCTION_NUMBERED(n) VELMORA_TEST_MAIN_FUNCTION_PASTED(n)
#define VELMORA_TEST_MAIN_FUNCTION_PASTED(n) VELMORA_TEST_MAIN_FUNCTION_NAMED(velmoraTestMain##n, velmoraTestRegistered##n)
#define VELMORA_TEST_MAIN_FUNCTION_NAMED(main, registered)                                                             \
    static int main(int argc, char *argv[]);                                                                           \
    [[maybe_unused]] static const bool registered = TestPrograms::add(VELMORA_TEST_NAME, main);                        \
    static int main(int argc, char *argv[])
