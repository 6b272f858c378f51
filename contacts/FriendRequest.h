#pragma once

#include <QString>

class ViewController;

// A friend request from a screen (add friend, a member's profile): the guards against asking
// a buddy or asking twice, and the request itself behind the screen's waiting indicator.
class FriendRequest {
public:
    FriendRequest() = delete;

    // When `username` is already a buddy, or was already asked, shows the alert naming
    // `shownName` and answers true: nothing is to be sent.
    static bool refuseWithAlert(const QString &username, const QString &shownName);
    // Sends the request while `screen` waits under "friend.sendApply", its touches blocked; a
    // refusal is a toast and keeps the screen, success (the server took the request, however
    // long it took) a toast and the screen closes. A screen closed meanwhile lives on for the
    // answer, whose toast shows over the screen in view then.
    static void send(ViewController *screen, const QString &username, const QString &message);
};
