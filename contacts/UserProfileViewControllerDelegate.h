#pragma once

// Openers of a member's profile page may take its chat request through this.
class UserProfileViewControllerDelegate {
public:
    virtual ~UserProfileViewControllerDelegate() = default;
    virtual void callBackUserProfileViewControllerToChat() = 0;
};
