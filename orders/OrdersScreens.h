#pragma once

// The makers of the order screens other subsystems open through the directory of screens
// (core/Screens.h). The app registers them at start-up; a test registers the ones it needs.
class OrdersScreens {
public:
    OrdersScreens() = delete;

    static void registerMakers();
};
