#pragma once

class WebEngine;

// The web engine's module (platform/webengine), beside the program: loaded on the first call,
// with the engine's libraries, which takes a moment (the screen shows its waiting indicator
// first), and kept for the process.
class WebEngineModule {
public:
    WebEngineModule() = delete;

    // Whether it has been loaded, so a page can be made at once.
    static bool isLoaded();
    // The module, loaded now if it was not; null when it cannot be (the reason is logged).
    static WebEngine *shared();
};
