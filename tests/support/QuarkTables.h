#pragma once

// GLib never frees a quark table it outgrows (it grows by 2048 quarks, and GStreamer's types
// make thousands): the leak checker reports each one, and its record of where the table was
// made ends at g_malloc, as does that of any GLib string our code is handed and drops (GLib
// keeps no frame pointers, the checker's stacks stop in it). No suppression tells them apart, so
// the tests' programs take the tables out of the check themselves: GLib's functions that make
// quarks are wrapped (the program's definition comes before GLib's), what they allocate is left
// unchecked, and exempt() marks the table GLib made as it loaded. Does nothing without the leak
// checker.
class QuarkTables {
public:
    QuarkTables() = delete;

    static void exempt();
};
