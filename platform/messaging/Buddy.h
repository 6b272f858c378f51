#pragma once

#include <QString>

// An entry of the member's buddy list. Requests the member sent and the other side has not
// answered yet are listed too, with follow state 0 and awaiting approval.
struct Buddy {
    static constexpr int NotFollowed = 0;
    static constexpr int FollowedBoth = 3;

    QString username;
    int followState = NotFollowed;
    bool isPendingApproval = false;

    bool isFriend() const { return followState != NotFollowed; }
    bool operator==(const Buddy &other) const = default;
};
