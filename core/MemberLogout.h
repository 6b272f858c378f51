#pragma once

#include <QString>

class ViewController;

// Signing the member out, from the settings pages and the tab bar.
class MemberLogout {
public:
    MemberLogout() = delete;

    // Logs the account off the messaging service, unbinding the device from pushes, under the
    // screen's waiting indicator "setting.logoutOngoing". The error 1002 counts as logged off;
    // any other error shows as a toast and the member stays signed in.
    static void logOut(ViewController *screen);
    // What follows every log-off: the member record, the last login name and the unread count
    // kept by member leave the user defaults, and "loginStateChange" with NO makes the shell
    // show the login screen and empty the member's pending requests and profile cache.
    static void afterLogOff();
    // The user default holding the messaging user name of the last login.
    static QString lastLoginKey();
    // The user default holding the last unread count by member, shown at the next start
    // before the conversations are read.
    static QString unreadCountKey();
};
