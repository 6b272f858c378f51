#include "tests/unlinked/UnlinkedFixture.h"

#include "contacts/UserProfileManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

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
    : MessagingFixture([](EmbeddedServer &server) {
        for (const QString &name : {kMember, kZhang, kAnna, kZoe, kWei, kDigits, kStranger})
            server.createAccount(name, kPassword);
    })
{
    QVERIFY(!client()->loginInfo().isEmpty());
    env().server().reply(QStringLiteral("shop/member/getFriend.ajax"), friendsAnswer());
    // Nothing more to learn about the accounts without a profile.
    env().server().reply(QStringLiteral("shop/member/memberByLoginNames.ajax"),
                         QByteArrayLiteral(R"({"code":"200","data":"[]"})"));
    UserProfileManager::sharedInstance()->initProfilo(kMember);
    QTRY_VERIFY(UserProfileManager::sharedInstance()->getUserProfileByUsername(kZoe).has_value());
}

void UnlinkedFixture::makeBuddy(const QString &username)
{
    QVERIFY(!server().requestBuddy(kMember, username, QString()));
    QVERIFY(!server().answerBuddyRequest(username, kMember, true));
    settle();
}

void UnlinkedFixture::block(const QString &username)
{
    bool blocked = false;
    MessagingClient::shared()->setBlocked(username, true, nullptr, [&blocked](const MessagingStatus &error) { blocked = !error; });
    settle();
    QVERIFY(blocked);
}
