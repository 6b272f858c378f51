/*
 * Builds the card friends page on top of BuddyListController, passing the new-friends and groups
 * rows to the base constructor. viewDidLoad adds the back and add bar buttons, then lets the base
 * build the list. Tapping a buddy pushes a profile page with this controller as its delegate. The
 * profile's request to chat comes back through callBackUserProfileViewControllerToChat, which uses
 * the user name remembered at the tap. A long press opens a sheet whose two choices call
 * removeBuddy or blockBuddy.
 */
#include "contacts/Main_CardFriendsController.h"

#include "contacts/UserProfileViewController.h"
#include "core/RobotManager.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QIcon>

Main_CardFriendsController::Main_CardFriendsController(QObject *parent)
    : BuddyListController({NewFriendsRow, GroupsRow}, parent)
{
}

void Main_CardFriendsController::viewDidLoad()
{
    setTitle(QStringLiteral("通讯录"));
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("fanhui"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);
    auto *add = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("add"))));
    add->setAction(this, [this] { addFriendAction(); });
    navigationItem()->setRightBarButtonItem(add);
    m_barItems = {back, add};
    BuddyListController::viewDidLoad();
}

void Main_CardFriendsController::buddyTapped(const QString &username)
{
    NavigationController *navigation = navigationController();
    // Without a navigation controller there is nowhere to push a page, so the tap does nothing.
    if (!navigation)
        return;
    // A robot has no member profile: its row opens its chat.
    if (RobotManager::sharedInstance()->isRobotWithUsername(username)) {
        openChat(username, true);
        return;
    }
    // The name is remembered before pushing. The profile's chat callback carries no user name, so
    // openChat later uses this one.
    m_lastTapped = username;
    auto *profile = new UserProfileViewController(username);
    profile->setUserProfileDelegate(this);
    navigation->pushViewController(profile, true);
}

void Main_CardFriendsController::callBackUserProfileViewControllerToChat()
{
    openChat(m_lastTapped, false);
}

void Main_CardFriendsController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void Main_CardFriendsController::showSheet(const QString &username)
{
    auto *sheet = new ActionSheet(QString(), Localization::text("cancel"), Localization::text("friend.remove"),
                                  {Localization::text("friend.block")});
    // The remove button is the destructive one. The block button, the only other button, is taken
    // to be the index right after it.
    const int removeIndex = sheet->destructiveButtonIndex();
    const int blockIndex = removeIndex + 1;
    sheet->setHandler(this, [this, username, removeIndex, blockIndex](int index) {
        if (index == removeIndex)
            removeBuddy(username);
        else if (index == blockIndex)
            blockBuddy(username, QStringLiteral("已加入黑名单"));
    });
    sheet->showOn();
}

void Main_CardFriendsController::removeBuddy(const QString &username)
{
    // A removal asked for while another is pending is ignored. The busy flag is cleared in the
    // callback, on success and on failure alike.
    if (isBusy())
        return;
    setBusy(true);
    // The service reports the changed list to the tab bar, which rebuilds this page.
    MessagingClient::shared()->removeBuddy(username, this, [this](const MessagingStatus &error) {
        setBusy(false);
        // On success nothing changes here, because the page is rebuilt from the service's report.
        if (error)
            showHint(error->description);
    });
}
