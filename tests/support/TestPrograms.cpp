#include "tests/support/TestPrograms.h"

#include "platform/media/AudioBackend.h"
#include "platform/ui/WebEngineModule.h"
#include "tests/support/QuarkTables.h"

#include <cstdio>
#include <map>
#include <string>

namespace {
std::map<std::string, TestPrograms::Entry> &entries()
{
    static std::map<std::string, TestPrograms::Entry> all;
    return all;
}
} // namespace

bool TestPrograms::add(const char *name, Entry entry)
{
    return entries().emplace(name, entry).second;
}

// `program TEST [QtTest options]`: runs TEST as if it were a program of its own, its name as
// the first argument.
int main(int argc, char *argv[])
{
    // As the app starts, before any thread: the pages are drawn, and media played, as they are
    // for a member.
    WebEngineModule::leaveGlOutWithoutGpu();
    AudioBackend::chooseMediaBackend();
    QuarkTables::exempt();
    const auto found = argc > 1 ? entries().find(argv[1]) : entries().end();
    if (found == entries().end()) {
        std::fprintf(stderr, "usage: %s TEST [QtTest options]\ntests:", argv[0]);
        for (const auto &entry : entries())
            std::fprintf(stderr, " %s", entry.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    return found->second(argc - 1, argv + 1);
}
