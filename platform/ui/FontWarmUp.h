#pragma once

// Reads the system's font configuration on a thread of its own, started first thing in main():
// that reading takes a good part of the time to the first frame, and the UI thread has its
// window to build meanwhile. Qt's font database then finds the configuration loaded.
class FontWarmUp {
public:
    // Once per process; later calls do nothing. The application object, when it ends, waits
    // for the reading to finish before Qt releases the configuration.
    static void start();
};
