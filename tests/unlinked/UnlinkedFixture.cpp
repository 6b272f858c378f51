#include "tests/unlinked/UnlinkedFixture.h"

#include "contacts/UserProfileManager.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

const QString UnlinkedFixture::kMember = QStringLiteral("13800000000");
const QString UnlinkedFixture::kPassword = QStringLiteral("secret");
const QString UnlinkedFixture::kZhang = QStringLiteral("13800000001");
const QString UnlinkedFixture::kAnna = QStringLiteral("anna");
const QString UnlinkedFixture::kZoe = QStringLiteral("zoe");
const QString UnlinkedFixture::kWei = QStringLiteral("张伟");
const QString UnlinkedFixture::kDigits = QStringLiteral("9lives");
const QString UnlinkedFixture::kStranger = QStringLiteral("13800000005");

namespace {
QByteArray friendsAnswer()
{
    const auto record = [](const QString &loginName, const QString &memberName) {
        return QJsonObject{{QStringLiteral("loginName"), loginName}, {QStringLiteral("memberName"), memberName}};
    };
    const QJsonArray records{record(UnlinkedFixture::kZhang, QStringLiteral("张三")),
                             record(UnlinkedFixture::kAnna, QStringLiteral("anna")),
                             record(UnlinkedFixture::kZoe, QStringLiteral("阿明"))};
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), QStringLiteral("200")},
                                     {QStringLiteral("data"), QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact))}})
        .toJson(QJsonDocument::Compact);
}
} // namespace

UnlinkedFixture::UnlinkedFixture()
    : m_env(std::make_unique<TestEnvironment>())
    , m_server(std::make_unique<EmbeddedServer>(QStringLiteral(":memory:")))
{
    for (const QString &name : {kMember, kZhang, kAnna, kZoe, kWei, kDigits, kStranger})
        QVERIFY(!m_server->createAccount(name, kPassword));
    auto *client = new EmbeddedClient(m_server.get(), m_env->root() + QStringLiteral("/messaging"));
    MessagingClient::setShared(client);
    bool signedIn = false;
    client->login(kMember, kPassword, client, [&signedIn](const MessagingResult<LoginInfo> &result) { signedIn = result.ok(); });
    settle();
    QVERIFY(signedIn);
    m_env->server().reply(QStringLiteral("shop/member/getFriend.ajax"), friendsAnswer());
    // Nothing more to learn about the accounts without a profile.
    m_env->server().reply(QStringLiteral("shop/member/memberByLoginNames.ajax"),
                          QByteArrayLiteral(R"({"code":"200","data":"[]"})"));
    UserProfileManager::sharedInstance()->initProfilo(kMember);
    QTRY_VERIFY(UserProfileManager::sharedInstance()->getUserProfileByUsername(kZoe).has_value());
    m_navigation = m_env->navigation(QStringLiteral("Host"));
    m_env->window().show();
}

UnlinkedFixture::~UnlinkedFixture()
{
    // Screens go while the service they talk to is still there.
    m_env.reset();
    MessagingClient::resetShared();
    m_server.reset();
}

void UnlinkedFixture::makeBuddy(const QString &username)
{
    QVERIFY(!m_server->requestBuddy(kMember, username, QString()));
    QVERIFY(!m_server->answerBuddyRequest(username, kMember, true));
    settle();
}

void UnlinkedFixture::block(const QString &username)
{
    bool blocked = false;
    MessagingClient::shared()->setBlocked(username, true, nullptr, [&blocked](const MessagingStatus &error) { blocked = !error; });
    settle();
    QVERIFY(blocked);
}

void UnlinkedFixture::settle()
{
    for (int round = 0; round < 50; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
