#pragma once

class ViewController;

// The app's one way of offering itself to friends: the same title and text for every social
// target, the sharing kit's sheet over a screen, and the outcome as a notice. The screen that
// asked may be gone before the member chooses; then nothing is shown.
class ShareSheet {
public:
    ShareSheet() = delete;

    // Whether the sheet is given the sharing service's app key (the hall page passes it; the
    // other screens pass none).
    enum class AppKey { None, Service };

    static void present(ViewController *over, AppKey appKey);
};
