#include "chat/CallViewController.h"

#include "contacts/UserProfileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/MediaPermissions.h"
#include "platform/ui/AlertView.h"

#include <QLabel>
#include <QVBoxLayout>

CallViewController::CallViewController(const CallSession &session, bool isIncoming, QObject *parent)
    : ViewController(parent)
    , m_session(session)
    , m_incoming(isIncoming)
{
}

bool CallViewController::canVideo()
{
    if (MediaPermissions::shared()->camera() != MediaPermissions::Permission::Denied)
        return true;
    (new AlertView(Localization::text("setting.cameraNoAuthority"), Localization::text("setting.cameraAuthority"),
                   Localization::text("ok"), {}))
        ->show();
    return false;
}

void CallViewController::settingUserNameAndHeadImage()
{
    m_partnerName = UserProfileManager::sharedInstance()->getNickNameWithUsername(m_session.peer);
}

void CallViewController::viewDidLoad()
{
    auto *label = new QLabel(m_session.peer, view());
    label->setObjectName(QStringLiteral("callPartner"));
    label->setAlignment(Qt::AlignCenter);
    auto *column = new QVBoxLayout(view());
    column->addWidget(label);
}

void CallViewController::close()
{
    dismissViewControllerAnimated(false);
    NotificationCenter::defaultCenter()->postNotification(QStringLiteral("callControllerClose"));
}
