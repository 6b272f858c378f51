/*
 * Adapts BuddyListController to the contacts screen by giving it the four fixed top rows, opening
 * a chat on a buddy tap and offering a sheet whose only action blocks the buddy.
 */
#include "contacts/ContactsViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/ActionSheet.h"

ContactsViewController::ContactsViewController(QObject *parent)
    : BuddyListController({NewFriendsRow, GroupsRow, ChatroomsRow, RobotsRow}, parent)
{
}

void ContactsViewController::buddyTapped(const QString &username)
{
    openChat(username, true);
}

void ContactsViewController::showSheet(const QString &username)
{
    auto *sheet = new ActionSheet(QString(), Localization::text("cancel"), Localization::text("friend.block"), {});
    // The sheet assigns the block button's index, so it is read back and captured; cancel or any
    // other index does nothing.
    const int blockIndex = sheet->destructiveButtonIndex();
    // Success shows nothing: the buddy leaves the list.
    sheet->setHandler(this, [this, username, blockIndex](int index) {
        if (index == blockIndex)
            blockBuddy(username, QString());
    });
    sheet->showOn();
}
