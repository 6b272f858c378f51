#pragma once

// The makers of the chat screens other subsystems open through the directory of screens
// (core/Screens.h). The app registers them at start-up; a test registers the ones it needs.
class ChatScreens {
public:
    ChatScreens() = delete;

    static void registerMakers();
};
