#include "platform/messaging/SampleMessagingData.h"

#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/RemotePeer.h"

#include <QRandomGenerator>

namespace {
// Accounts nobody signs in to by hand get a password nobody knows.
QString unknownPassword()
{
    return QString::number(QRandomGenerator::system()->generate64(), 36) +
           QString::number(QRandomGenerator::system()->generate64(), 36);
}
} // namespace

QStringList SampleMessagingData::friendNames()
{
    return {QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003")};
}

QStringList SampleMessagingData::customerServiceNames()
{
    return {QStringLiteral("vlkf0001"), QStringLiteral("vlkf0002"), QStringLiteral("vlkf0003"),
            QStringLiteral("vlkf0004"), QStringLiteral("vlkf0005")};
}

bool SampleMessagingData::seed(EmbeddedServer *server)
{
    if (!server || server->hasAccount(memberName()))
        return false;
    server->createAccount(memberName(), memberPassword());
    const QStringList friends = friendNames();
    for (const QString &name : friends) {
        server->createAccount(name, memberPassword());
        server->makeFriends(memberName(), name);
    }
    for (const QString &name : customerServiceNames())
        server->createAccount(name, unknownPassword());
    server->createAccount(robotName(), unknownPassword());
    server->setRobots({MessagingRobot{robotName(), QStringLiteral("小薇助手")}});

    RemotePeer host = server->peer(friends.first());
    GroupDraft draft;
    draft.subject = QStringLiteral("周末掼蛋群");
    draft.description = QStringLiteral("周末约牌，欢迎牌友");
    draft.invitees = {memberName(), friends.at(1), friends.at(2)};
    draft.welcomeMessage = QStringLiteral("一起来打牌吧");
    draft.style = GroupStyle::PrivateMemberCanInvite;
    const MessagingResult<MessagingGroup> group = host.createGroup(draft);

    GroupDraft open;
    open.subject = QStringLiteral("全城牌友会");
    open.description = QStringLiteral("公开群，任何人都可加入");
    open.style = GroupStyle::PublicOpenJoin;
    host.createGroup(open);

    server->createChatroom(friends.first(), QStringLiteral("牌友聊天室"), QStringLiteral("随便聊聊"), 500);

    // A few messages wait for the member's first sign-in.
    host.send(memberName(), ChatType::Single, MessageBody::forText(QStringLiteral("你好，周末一起打牌吗？")));
    server->peer(friends.at(1)).send(memberName(), ChatType::Single, MessageBody::forText(QStringLiteral("[):]")));
    if (group.ok())
        host.send(group.value.groupId, ChatType::Group, MessageBody::forText(QStringLiteral("欢迎大家入群")));
    return true;
}
