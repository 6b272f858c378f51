// A friend request from 添加好友 over the XMPP back end whose Prosody stalls past the request's
// time-out (SIGSTOP, then SIGCONT), the screen closed meanwhile, tapped through the window: the
// other member gets the request once, and the member hears it was sent only once it was.
#include "contacts/AddFriendCell.h"
#include "contacts/AddFriendViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

// Runs against one Prosody that lives for the whole run, while each test function gets a fresh
// environment, fixture and pair of signed-in clients.
class TestXmppFriendStall : public QObject {
    Q_OBJECT

    std::unique_ptr<ProsodyServer> server;
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<XmppFixture> fixture;
    std::unique_ptr<XmppClient> other;
    // Comes from a released unique_ptr and is handed to MessagingClient::setShared; cleanup sets
    // it to null only after resetShared.
    XmppClient *member = nullptr; // the shared client
    QString memberName;
    QString otherName;

private Q_SLOTS:
    void initTestCase()
    {
        // Installed before any Localization::text lookup the test compares against.
        Localization::install();
        server = std::make_unique<ProsodyServer>();
        // If the server fails to start, its output is printed and no test function runs.
        QVERIFY2(server->start(), qPrintable(server->output()));
    }

    void cleanupTestCase() { server.reset(); }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        fixture = std::make_unique<XmppFixture>(*server);
        memberName = XmppFixture::member(QStringLiteral("ask"));
        otherName = XmppFixture::member(QStringLiteral("asked"));
        // The released client becomes the shared one that the screens use, so this class does not
        // hold it in a unique_ptr.
        member = fixture->makeClient(memberName).release();
        MessagingClient::setShared(member);
        other = fixture->makeClient(otherName);
        QVERIFY(XmppFixture::signIn(*member, memberName));
        QVERIFY(XmppFixture::signIn(*other, otherName));
        env->window().show();
    }

    void cleanup()
    {
        // A test that fails between suspend and resume would leave Prosody stopped for teardown
        // and for the next test, so it is resumed first.
        server->resume();
        // Screens go before the client they show.
        env->navigation()->popToRootViewControllerAnimated(false);
        // Delivers the events posted by the pop while the shared client still exists.
        QCoreApplication::sendPostedEvents();
        MessagingClient::resetShared();
        member = nullptr;
        other.reset();
        fixture.reset();
        env.reset();
    }

    void aStalledRequestArrivesOnceAndIsToldWhenSent()
    {
        // Counts only the events that reach the other member from here on.
        EventLog otherLog(other.get());
        const QVariantMap record{{QStringLiteral("loginName"), otherName}, {QStringLiteral("memberName"), QStringLiteral("小王")}};
        // Stubs the member lookup by login name, so the search finds a record carrying the other
        // member's login name with code 200.
        env->server().reply(QStringLiteral("shop/member/memberByLoginName.ajax"),
                            serverAnswer(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact)),
                                         QStringLiteral("200")));
        NavigationController *navigation = env->navigation();
        // Becomes null if the screen is deleted after it is closed.
        QPointer<AddFriendViewController> screen = new AddFriendViewController;
        navigation->pushViewController(screen, false);
        QVERIFY(UiProbe::tap(screen->textField()));
        QTest::keyClicks(screen->textField(), otherName);
        QVERIFY(UiProbe::tap(screen->view()->findChild<QPushButton *>(QStringLiteral("searchButton"))));
        // The search answer comes asynchronously, so the first row is polled for.
        QTRY_VERIFY(screen->cellAtRow(0));
        QVERIFY(UiProbe::tap(screen->cellAtRow(0)->addButton()));
        QVERIFY(UiProbe::alert());

        // Stopped before OK is tapped, so the request sent on OK meets a server that does not
        // answer.
        server->suspend();
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        // Waiting for the sending hint makes sure the request is in flight before the screen is
        // left.
        QTRY_VERIFY(UiProbe::waitingHints(screen->view()).contains(Localization::text("friend.sendApply")));
        // The member leaves while it waits.
        QVERIFY(UiProbe::tapBarItem(screen->navigationItem()->leftBarButtonItem()));
        QTRY_COMPARE(navigation->topViewController(), navigation->viewControllers().first());
        QSet<QString> toasts;
        // Toasts are gathered every 100 ms over the request's time-out plus 3 s, so a short-lived
        // toast is seen, not only one still shown at the end.
        QDeadlineTimer stall(XmppConnection::RequestTimeoutMs + 3000);
        while (!stall.hasExpired()) {
            for (const QString &toast : UiProbe::toastTexts(&env->window()))
                toasts.insert(toast);
            QTest::qWait(100);
        }
        QVERIFY2(toasts.isEmpty(), qPrintable(QStringList(toasts.cbegin(), toasts.cend()).join(QLatin1Char(' '))));
        // While the server is stopped, nothing can reach the other member.
        QCOMPARE(otherLog.count(QStringLiteral("buddyRequestReceived")), 0);

        server->resume();
        // After resume, the stalled request is delivered.
        QVERIFY(XmppFixture::waitUntil([&] { return otherLog.count(QStringLiteral("buddyRequestReceived")) == 1; }));
        // The success toast still shows even though its screen was closed.
        QVERIFY(XmppFixture::waitUntil(
            [&] { return UiProbe::toastText(&env->window()) == Localization::text("friend.sendApplySuccess"); }));
        // The screen in view stays: only the closed one would have closed.
        QCOMPARE(navigation->topViewController(), navigation->viewControllers().first());
        XmppFixture::settle(*member);
        XmppFixture::settle(*other);
        // After both clients settle, a single arrival shows that the time-out produced no second
        // request.
        QCOMPARE(otherLog.count(QStringLiteral("buddyRequestReceived")), 1);
        // The first argument of the event is the sender's name.
        QCOMPARE(otherLog.events(QStringLiteral("buddyRequestReceived")).first().args.value(0).toString(), memberName);
    }
};

QTEST_MAIN(TestXmppFriendStall)
#include "tst_xmppfriendstall.moc"
