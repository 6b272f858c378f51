#include "core/MemberLogout.h"

#include "core/AppConfig.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

void MemberLogout::logOut(ViewController *screen)
{
    screen->showHudInView(screen->view(), Localization::text("setting.logoutOngoing"));
    QPointer<ViewController> shown(screen);
    const auto keep = screen->hold();
    // The service's completion always runs: the member must not stay half signed out.
    MessagingClient *client = MessagingClient::shared();
    client->logoff(true, client, [shown, keep](const MessagingStatus &error) {
        if (shown)
            shown->hideHud();
        if (error && error->code != MessagingErrorCode::NotLoggedIn) {
            if (shown)
                shown->showHint(error->description);
            return;
        }
        afterLogOff();
    });
}

void MemberLogout::afterLogOff()
{
    // The record holds the phone number, birthday, city and password hash; no login screen shows
    // the last login name; the unread count is kept under the member's number. None of them
    // stays for whoever uses the machine next.
    AppConfig::removeUserInfo();
    UserDefaults::standardUserDefaults()->removeObjectForKey(lastLoginKey());
    UserDefaults::standardUserDefaults()->removeObjectForKey(unreadCountKey());
    UserDefaults::standardUserDefaults()->synchronize();
    NotificationCenter::defaultCenter()->postNotification(QStringLiteral("loginStateChange"), false);
}

QString MemberLogout::unreadCountKey()
{
    return QStringLiteral("unreadMessageCount");
}

QString MemberLogout::lastLoginKey()
{
    return Format::string(QStringLiteral("em_lastLogin_%@"), QStringLiteral("username"));
}
