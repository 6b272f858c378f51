/*
 * Checks that messagingFailure turns an error code and the service's raw reason into a status
 * whose number is the code and whose description is the app's Chinese text. It also checks that
 * failures a live embedded client gets from the harness service carry that same text. Localization
 * is installed once before any row runs, because every description depends on it.
 */
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingError.h"
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/support/TestMembers.h"

#include <QTest>

namespace {
using TestMembers::kFriend;
using TestMembers::kMember;
} // namespace

// The service's failures reach the member in the app's language, whichever screen shows them.
class TstMessagingError : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void memberText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");

        // A reason the app knows gets its own text; an unknown reason under the same Network code
        // falls back to the code's general text.
        QTest::newRow("a reason the app has words for") << int(MessagingErrorCode::Network) << "the user is not online"
                                                        << "对方不在线";
        QTest::newRow("a server's own words") << int(MessagingErrorCode::Network) << "stream reset by peer"
                                              << "网络连接失败，请稍后再试";
        QTest::newRow("a reason with a detail") << int(MessagingErrorCode::FileUnavailable) << "upload failed: 413"
                                                << "文件不可用";
        // An empty reason still yields a description, taken from the code alone.
        QTest::newRow("a general failure") << int(MessagingErrorCode::General) << "" << "操作失败";
        QTest::newRow("log-out refused") << int(MessagingErrorCode::Network) << "not connected to the server"
                                         << "没有连接到消息服务器";
    }

    void memberText()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        // The status is checked as present before it is dereferenced for its number and
        // description.
        const MessagingStatus failure = messagingFailure(MessagingErrorCode(code), reason);
        QVERIFY(failure);
        QCOMPARE(failure->number(), code);
        QCOMPARE(failure->description, shown);
    }

    // As the embedded service answers: a wrong password, a member who is not online.
    void theServiceAnswersInChinese()
    {
        MessagingHarness harness;
        harness.addAccounts({kMember, kFriend});
        auto client = harness.makeClient(QStringLiteral("phone"));
        MessagingStatus login;
        // The callback copies only the error part of the result into login, captured by reference,
        // so settle must run before login is read.
        client->login(kMember, QStringLiteral("wrong"), client.get(),
                      [&login](const MessagingResult<LoginInfo> &result) { login = result.error; });
        MessagingHarness::settle();
        QVERIFY(login);
        QCOMPARE(login->description, QStringLiteral("用户名或密码错误"));

        // The real password is needed before a call can be placed. The friend has an account but
        // no signed-in client.
        QVERIFY(MessagingHarness::signIn(*client, kMember));
        MessagingStatus call;
        client->startCall(kFriend, CallType::Voice, 50, client.get(),
                          [&call](const MessagingResult<CallSession> &result) { call = result.error; });
        MessagingHarness::settle();
        QVERIFY(call);
        QCOMPARE(call->description, QStringLiteral("对方不在线"));
    }
};

QTEST_MAIN(TstMessagingError)
#include "tst_messagingerror.moc"
