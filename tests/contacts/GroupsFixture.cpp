#include "tests/contacts/GroupsFixture.h"

#include "platform/messaging/SampleMessagingData.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

GroupsFixture::GroupsFixture(bool sampleData)
    : m_env(std::make_unique<TestEnvironment>())
    , m_server(std::make_unique<EmbeddedServer>(QStringLiteral(":memory:")))
{
    if (sampleData)
        SampleMessagingData::seed(m_server.get());
    else
        m_server->createAccount(kMember, kPassword);
    m_client = new EmbeddedClient(m_server.get(), m_env->root() + QStringLiteral("/messaging"));
    MessagingClient::setShared(m_client);
    bool signedIn = false;
    m_client->login(kMember, sampleData ? SampleMessagingData::memberPassword() : kPassword, m_client,
                    [&signedIn](const MessagingResult<LoginInfo> &result) { signedIn = result.ok(); });
    settle();
    if (!signedIn)
        qWarning("the member could not sign in");
    m_navigation = std::make_unique<NavigationController>(new ViewController);
    m_env->window().setRootViewController(m_navigation.get());
}

GroupsFixture::~GroupsFixture()
{
    m_env->window().setRootViewController(nullptr);
    m_navigation.reset();
    settle();
    MessagingClient::resetShared();
    m_server.reset();
    m_env.reset();
}

RemotePeer GroupsFixture::peer(const QString &username)
{
    if (!m_server->hasAccount(username))
        m_server->createAccount(username, kPassword);
    return m_server->peer(username);
}

QStringList GroupsFixture::friends(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("13800000%1").arg(m_nextFriend++, 3, 10, QLatin1Char('0'));
        peer(name);
        m_server->makeFriends(kMember, name);
        names.append(name);
    }
    m_client->fetchBuddies(m_client, {});
    settle();
    return names;
}

MessagingGroup GroupsFixture::makeGroup(const QString &owner, const QStringList &members, GroupStyle style,
                                        const QString &subject)
{
    if (owner != kMember)
        peer(owner);
    for (const QString &member : members) {
        if (member != kMember)
            peer(member);
    }
    GroupDraft draft;
    draft.subject = subject;
    draft.description = QStringLiteral("周末约牌");
    draft.invitees = members;
    draft.style = style;
    const MessagingResult<MessagingGroup> made = m_server->createGroup(owner, draft);
    settle();
    return made.value;
}

void GroupsFixture::fetchGroups()
{
    m_client->fetchMyGroups(m_client, {});
    settle();
}

void GroupsFixture::push(ViewController *screen)
{
    m_navigation->pushViewController(screen, false);
    settle();
}

ViewController *GroupsFixture::top() const
{
    return m_navigation->topViewController();
}

void GroupsFixture::settle()
{
    for (int round = 0; round < 50; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool GroupsFixture::showsImage(const QWidget *label, const QString &name)
{
    const auto *image = qobject_cast<const QLabel *>(label);
    if (!image)
        return false;
    const QPixmap shown = image->pixmap();
    return !shown.isNull() && shown.toImage() == ImageLibrary::named(name).toImage();
}
