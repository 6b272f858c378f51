#pragma once

// The makers of the member screens other subsystems open through the directory of screens
// (core/Screens.h). The app registers them at start-up; a test registers the ones it needs.
class MemberScreens {
public:
    MemberScreens() = delete;

    static void registerMakers();
};
