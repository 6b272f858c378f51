#pragma once

class ViewController;

// Signing the member out, from the settings pages and the tab bar.
class MemberLogout {
public:
    MemberLogout() = delete;

    // Logs the account off the messaging service, unbinding the device from pushes, under the
    // screen's waiting indicator "setting.logoutOngoing". The error 1002 counts as logged off;
    // any other error shows as a toast and the member stays signed in.
    static void logOut(ViewController *screen);
    // What follows every log-off: "loginStateChange" with NO, on which the shell shows the login
    // screen and empties the member's pending requests and profile cache.
    static void afterLogOff();
};
