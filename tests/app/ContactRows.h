#pragma once

#include <QString>

class BaseTableViewCell;
class Main_CardFriendsController;

// A member's row of 通讯录 as it is drawn.
class ContactRows {
public:
    // Scrolls the member's row into view and returns the cell drawn for it (null when none).
    static BaseTableViewCell *drawn(Main_CardFriendsController *friends, const QString &username);
};
