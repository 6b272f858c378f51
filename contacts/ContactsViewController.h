#pragma once

#include "contacts/BuddyListController.h"

// The messaging contacts screen: requests, groups, chatrooms and robots on top, then the
// buddies by letter. A buddy's row opens the chat; a long press offers blocking. It has no
// bar buttons of its own: a host pushes it and drives its reloads.
class ContactsViewController : public BuddyListController {
    Q_OBJECT
public:
    explicit ContactsViewController(QObject *parent = nullptr);

protected:
    void buddyTapped(const QString &username) override;
    void showSheet(const QString &username) override;
};
