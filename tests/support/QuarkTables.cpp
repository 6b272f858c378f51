/*
 * Under the leak checker, this takes GLib's quark tables out of the check. It overrides GLib's
 * quark and interned-string functions so that what they allocate goes unchecked. exempt() first
 * makes sure quarks 1 and 2 exist, then walks the loaded objects. markTable scans libglib's
 * writable segments for a word that points at a heap block whose entries 1 and 2 are those quarks'
 * strings, and marks that block ignored. Without the checker, exempt() does nothing.
 */
#include "tests/support/QuarkTables.h"
#include "tests/support/LeakChecker.h"

#ifdef VELMORA_LEAKS_CHECKED
#include <dlfcn.h>
#include <glib.h>
#include <link.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstring>

namespace {
// Blocks whose size is not a multiple of 2048 pointers are skipped as candidates for the table.
constexpr std::size_t kBlockBytes = 2048 * sizeof(char *);

// GLib's table of quarks now: a word of its writable data that points at a block from the heap
// whose entries are the quarks' strings.
int markTable(dl_phdr_info *info, std::size_t, void *)
{
    // dl_iterate_phdr stops its walk when this returns 1; returning 0 moves on to the next loaded
    // object.
    if (!std::strstr(info->dlpi_name, "/libglib-2.0.so"))
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        // Only loaded, writable segments can hold GLib's pointer to its current table.
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W))
            continue;
        const auto *words = reinterpret_cast<const std::uintptr_t *>(info->dlpi_addr + segment.p_vaddr);
        for (std::size_t w = 0; w < segment.p_memsz / sizeof(std::uintptr_t); ++w) {
            const auto *table = reinterpret_cast<const char *const *>(words[w]);
            // The ownership test keeps words that are not the start of a live heap block from
            // being read as a table.
            if (!table || !__sanitizer_get_ownership(table) || __sanitizer_get_allocated_size(table) % kBlockBytes != 0)
                continue;
            // Matching the pointers GLib returns for quarks 1 and 2 is what identifies the block
            // as the quark table.
            if (table[1] == g_quark_to_string(1) && table[2] == g_quark_to_string(2)) {
                __lsan_ignore_object(table);
                return 1;
            }
        }
    }
    return 0;
}

template<typename Function>
Function glibs(const char *name)
{
    // RTLD_NEXT skips this program's wrapper of the same name, so the pointer found is GLib's own
    // function.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

void QuarkTables::exempt()
{
    // Quarks 1 and 2 name the table's first entries.
    g_quark_from_static_string("velmora-test-first");
    g_quark_from_static_string("velmora-test-second");
    dl_iterate_phdr(markTable, nullptr);
}

extern "C" {
GQuark g_quark_from_static_string(const gchar *string)
{
    // The function is resolved once, on the first call, and kept in the static.
    static const auto glib = glibs<GQuark (*)(const gchar *)>("g_quark_from_static_string");
    // Allocations made while the disabler lives are not reported; checking resumes when it goes
    // out of scope.
    const __lsan::ScopedDisabler unchecked;
    return glib(string);
}

GQuark g_quark_from_string(const gchar *string)
{
    static const auto glib = glibs<GQuark (*)(const gchar *)>("g_quark_from_string");
    const __lsan::ScopedDisabler unchecked;
    return glib(string);
}

const gchar *g_intern_string(const gchar *string)
{
    static const auto glib = glibs<const gchar *(*)(const gchar *)>("g_intern_string");
    const __lsan::ScopedDisabler unchecked;
    return glib(string);
}

const gchar *g_intern_static_string(const gchar *string)
{
    static const auto glib = glibs<const gchar *(*)(const gchar *)>("g_intern_static_string");
    const __lsan::ScopedDisabler unchecked;
    return glib(string);
}
}
#else
void QuarkTables::exempt() { }
#endif
