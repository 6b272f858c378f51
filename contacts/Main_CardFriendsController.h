#pragma once

#include "contacts/BuddyListController.h"
#include "contacts/UserProfileViewControllerDelegate.h"

// The member's card friends ("通讯录"): the requests and groups rows, then the buddies by
// letter. A buddy's row opens the profile; the long-press sheet removes or blocks; the bar
// adds friends. The main tab bar keeps one and tells it of buddy and request changes.
class Main_CardFriendsController : public BuddyListController, public UserProfileViewControllerDelegate {
    Q_OBJECT
public:
    explicit Main_CardFriendsController(QObject *parent = nullptr);

    void callBackUserProfileViewControllerToChat() override;
    void backPage();

protected:
    void viewDidLoad() override;
    void buddyTapped(const QString &username) override;
    void showSheet(const QString &username) override;

private:
    void removeBuddy(const QString &username);

    // The buddy whose profile was opened last.
    QString m_lastTapped;
};
