#pragma once

class WebEngine;

// The web engine's module (platform/webengine), beside the program: loaded on the first call,
// with the engine's libraries, which takes a moment (the screen shows its waiting indicator
// first), and kept for the process.
class WebEngineModule {
public:
    WebEngineModule() = delete;

    // On a machine without a GPU (WebEngine::hasGpu), leaves the windowing system's GL out of
    // the process, unless the member chose its GL ("QT_XCB_GL_INTEGRATION"): the engine asks it
    // whether GL runs on threads as it starts, which loads Mesa and LLVM, where the pages are
    // drawn in software; nothing else of the app draws with GL. Qt reads the variable at the
    // first use of GL and keeps its answer for the run: set before the application object and
    // before any thread, which may read the environment as it is written. For the app alone:
    // programs it starts get the member's own (AppEnvironment).
    static void leaveGlOutWithoutGpu();
    // Whether it has been loaded, so a page can be made at once.
    static bool isLoaded();
    // The module, loaded now if it was not; null when it cannot be (the reason is logged).
    static WebEngine *shared();
};
