/*
 * Builds the signed-in member's stored record and the server's answers in the member-centre
 * format. signIn stores a record through AppConfig, swapping the plain test password for its hash.
 * answer and acceptChanges build replies for FakeAppServer.
 */
#include "tests/member/MemberFixture.h"

#include "core/AppConfig.h"
#include "platform/net/PasswordHash.h"
#include "tests/support/ServerAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace MemberFixture {

QVariantMap storedRecord()
{
    return {{QStringLiteral("id"), kMemberId},
            {QStringLiteral("loginName"), kLoginName},
            {QStringLiteral("memberName"), QStringLiteral("老王")},
            {QStringLiteral("head"), QStringLiteral("upload/head/wang.png")},
            {QStringLiteral("gender"), QStringLiteral("1")},
            {QStringLiteral("birthday"), QStringLiteral("1990-06-15")},
            {QStringLiteral("areCityId"), QStringLiteral("330100")},
            {QStringLiteral("areCityName"), QStringLiteral("杭州")},
            {QStringLiteral("signed"), QStringLiteral("以牌会友")},
            {QStringLiteral("playIds"), QStringLiteral("'1','2'")},
            {QStringLiteral("passWord"), kPassword}};
}

void signIn(const QVariantMap &record)
{
    // Stored as a sign-in stores it, hashed; the slow hash is made once per program.
    static const QString hashed = PasswordHash::make(kPassword);
    QVariantMap stored = record;
    // Only the plain kPassword is swapped for its hash; a record with any other password, or none,
    // is stored as given.
    if (stored.value(QStringLiteral("passWord")).toString() == kPassword)
        stored.insert(QStringLiteral("passWord"), hashed);
    AppConfig::saveUserInfo(stored);
}

QByteArray answer(const QString &code, const QVariantMap &data, const QString &info)
{
    // An empty map is sent as no data at all, not as an empty object.
    return serverAnswer(data.isEmpty() ? QVariant() : QVariant(data), code, info);
}

void acceptChanges(FakeAppServer &server)
{
    // Change requests are answered with code "200" and no data.
    server.reply(kModifyInfo, answer(QStringLiteral("200")));
}

} // namespace MemberFixture
