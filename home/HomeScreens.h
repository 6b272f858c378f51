#pragma once

// The makers of the home screens other subsystems open through the directory of screens
// (core/Screens.h). The app registers them at start-up; a test registers the ones it needs.
class HomeScreens {
public:
    HomeScreens() = delete;

    static void registerMakers();
};
