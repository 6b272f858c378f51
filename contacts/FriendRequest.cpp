#include "contacts/FriendRequest.h"

#include "core/EMAlertView.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

bool FriendRequest::refuseWithAlert(const QString &username, const QString &shownName)
{
    for (const Buddy &buddy : MessagingClient::shared()->buddies()) {
        if (buddy.username != username)
            continue;
        const char *key = buddy.isFriend() ? "friend.repeat" : buddy.isPendingApproval ? "friend.repeatApply" : nullptr;
        if (!key)
            continue;
        EMAlertView::showAlertWithTitle(Format::string(Localization::text(key), shownName), QString(), {}, Localization::text("ok"), {});
        return true;
    }
    return false;
}

void FriendRequest::send(ViewController *screen, const QString &username, const QString &message)
{
    if (username.isEmpty())
        return;
    screen->showHudInView(screen->view(), Localization::text("friend.sendApply"));
    // The answer is the server's, however long it takes: the screen, closed meanwhile, is kept
    // for it, and its toast shows over whatever screen is in view then.
    MessagingClient::shared()->addBuddy(username, message, screen, [screen, keep = screen->hold()](const MessagingStatus &error) {
        screen->hideHud();
        if (error) {
            screen->showHint(Localization::text("friend.sendApplyFail"));
            return;
        }
        screen->showHint(Localization::text("friend.sendApplySuccess"));
        // Only this screen closes, while it is still the one in view.
        NavigationController *navigation = screen->navigationController();
        if (navigation && navigation->topViewController() == screen)
            navigation->popViewControllerAnimated(true);
    });
}
