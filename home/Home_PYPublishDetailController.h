#pragma once

#include "core/ServerPageController.h"
#include "platform/ui/BarButtonItem.h"

#include <QPointer>
#include <QPushButton>
#include <QString>


// "邀请详情": one invitation as the app server's page draws it, with "聊一聊" (chat with the
// publisher), "报名" (sign up) and "举报". The page's links open a member's profile or the
// route to the place.
class Home_PYPublishDetailController : public ServerPageController {
    Q_OBJECT
public:
    explicit Home_PYPublishDetailController(QObject *parent = nullptr);

    // Set by the opener before the push.
    QString inviteId() const { return m_inviteId; }
    void setInviteId(const QString &inviteId) { m_inviteId = inviteId; }
    // The publisher's login name, which is also their messaging user name.
    QString inviteUserLoginName() const { return m_inviteUserLoginName; }
    void setInviteUserLoginName(const QString &loginName) { m_inviteUserLoginName = loginName; }
    QString memberId() const { return m_memberId; }
    void setMemberId(const QString &memberId) { m_memberId = memberId; }
    QString memberLoginName() const { return m_memberLoginName; }
    void setMemberLoginName(const QString &loginName) { m_memberLoginName = loginName; }

    QPushButton *chatButton() const { return m_chat; }
    QPushButton *joinButton() const { return m_join; }
    // The report item; none on the member's own invitation.
    BarButtonItem *reportItem() const { return m_report; }

    void reportPage();
    void toChatViewPage();
    void inviteJoinMethod();
    bool isJoining() const { return m_joining; }
    void handleBridgeMessage(const QString &url) override;

protected:
    void viewDidLoad() override;

private:
    bool isOwnInvitation() const;
    void leaveStack();

    QString m_inviteId;
    QString m_inviteUserLoginName;
    QString m_memberId;
    QString m_memberLoginName;
    QPointer<QPushButton> m_chat;
    QPointer<QPushButton> m_join;
    QPointer<BarButtonItem> m_report;
    // A sign-up request is out.
    bool m_joining = false;
};
