// What a member's app shows of group notices over the XMPP back end against a real Prosody:
// leaving a group on its page brings no alert, a removal by the owner and a refused application
// are told in alerts that name the group, and an application the owner answered stays off his
// requests screen after his app and the server start again.
#include "app/AppDelegate.h"
#include "app/MainController.h"
#include "contacts/ApplyFriendCell.h"
#include "contacts/ApplyViewController.h"
#include "contacts/ChatGroupDetailViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>


// The server is shared by all tests; each test builds its own environment and fixture, and its app
// through launch.
class TestXmppGroupNotices : public QObject {
    Q_OBJECT

    static constexpr int WaitMs = 20000;

    // Is stopped and started again in treatedApplicationIsNotListedAgain, so later tests see a
    // restarted server.
    std::unique_ptr<ProsodyServer> server;
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<XmppFixture> fixture;
    std::unique_ptr<AppDelegate> app;

    // Compares ids over the client's current group list; an empty list gives false.
    static bool inGroup(const MessagingClient &client, const QString &groupId)
    {
        const QList<MessagingGroup> groups = client.groups();
        return std::any_of(groups.cbegin(), groups.cend(),
                           [&groupId](const MessagingGroup &group) { return group.groupId == groupId; });
    }

    // Waits for the owner's createGroup callback with a cap of 50 members; callers check that the
    // returned id is not empty.
    static QString create(XmppClient &owner, const QString &subject, GroupStyle style, const QStringList &invitees = {})
    {
        GroupDraft draft;
        draft.subject = subject;
        draft.style = style;
        draft.invitees = invitees;
        draft.maxUsers = 50;
        return XmppFixture::await<MessagingGroup>(
                   [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { owner.createGroup(draft, c, d); })
            .value.groupId;
    }


    // Null until the app has a main controller.
    NavigationController *navigation() const
    {
        return app->mainController() ? app->mainController()->navigationController() : nullptr;
    }

    // A start of the app with the messaging client of `member`'s device, signed in by the
    // session it keeps (the member stays signed in).
    XmppClient *launch(const QString &member)
    {
        // The previous app goes before a new shared client is set.
        app.reset();
        auto *client = fixture->makeClient(member).release();
        MessagingClient::setShared(client);
        app = std::make_unique<AppDelegate>();
        // If launching fails, the new client stays shared but nullptr is returned.
        if (!app->applicationDidFinishLaunchingWithOptions({}))
            return nullptr;
        return client;
    }

    // The member signs in on a device of his own and keeps the session; his app starts.
    XmppClient *signedInApp(const QString &member)
    {
        // Signing in on this device and enabling auto-login leaves a session behind; resetting the
        // device then lets launch's client sign in from that session.
        auto device = fixture->makeClient(member);
        if (!XmppFixture::signIn(*device, member))
            return nullptr;
        device->setAutoLoginEnabled(true);
        device.reset();
        XmppClient *client = launch(member);
        // sessionReady comes from the launched client's own sign-in.
        QSignalSpy ready(client, &XmppClient::sessionReady);
        if (!client || !XmppFixture::waitUntil([&ready] { return !ready.isEmpty(); }))
            return nullptr;
        XmppFixture::settle(*client);
        return client;
    }

    ApplyViewController *requestsScreen()
    {
        ApplyViewController *screen = ApplyViewController::shareController();
        navigation()->pushViewController(screen, false);
        // Runs the posted work of the push before callers read the model.
        QCoreApplication::sendPostedEvents();
        return screen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        server = std::make_unique<ProsodyServer>();
        QVERIFY2(server->start(), qPrintable(server->output()));
    }

    void cleanupTestCase() { server.reset(); }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // Set in every test before any app starts.
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("firstLaunch"));
        fixture = std::make_unique<XmppFixture>(*server);
    }

    void cleanup()
    {
        app.reset();
        MessagingClient::resetShared();
        fixture.reset();
        env.reset();
    }

    void memberSeesWhatBecameOfTheGroup_data()
    {
        QTest::addColumn<QString>("how");
        // The expected alert is title and message joined by a bar.
        QTest::addColumn<QString>("alert"); // title|message, empty for none
        QTest::newRow("leaves on the group's page") << "leave" << QString();
        // A removal alert has no title, so the expected text starts with the bar.
        QTest::newRow("removed by the owner") << "remove" << QStringLiteral("|你已被移出群组“周末掼蛋”");
        QTest::newRow("application refused") << "refuse" << QStringLiteral("提示|加入群组“合肥掼蛋联盟”的申请被拒绝");
    }

    void memberSeesWhatBecameOfTheGroup()
    {
        QFETCH(QString, how);
        QFETCH(QString, alert);
        const QString memberName = XmppFixture::member(QStringLiteral("fan"));
        const QString ownerName = XmppFixture::member(QStringLiteral("host"));
        auto owner = fixture->makeClient(ownerName);
        QVERIFY(XmppFixture::signIn(*owner, ownerName));
        QSignalSpy applications(owner.get(), &MessagingClient::joinApplicationReceived);
        XmppClient *member = signedInApp(memberName);
        QVERIFY(member);

        // A public group needs approval: the member applies, the owner sees exactly one
        // application and refuses it with an empty reason.
        if (how == QLatin1String("refuse")) {
            const QString id = create(*owner, QStringLiteral("合肥掼蛋联盟"), GroupStyle::PublicJoinNeedApproval);
            QVERIFY(!id.isEmpty());
            // awaitDone yields an error on failure, so its negation asserts success.
            QVERIFY(!XmppFixture::awaitDone(
                [&](QObject *c, MessagingClient::Done d) { member->applyToGroup(id, QStringLiteral("让我进"), c, d); }));
            QVERIFY(XmppFixture::waitUntil([&] { return applications.size() == 1; }));
            QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
                owner->answerJoinApplication(id, memberName, false, QString(), c, d);
            }));
        } else {
            // A private group created with the member already invited.
            const QString id = create(*owner, QStringLiteral("周末掼蛋"), GroupStyle::PrivateOnlyOwnerInvite, {memberName});
            QVERIFY(!id.isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(inGroup(*member, id), WaitMs);
            // Joining by the owner's invitation is told first.
            QTRY_VERIFY_WITH_TIMEOUT(UiProbe::alert(app->window()), WaitMs);
            QCOMPARE(UiProbe::alert(app->window())->message(), QStringLiteral("已加入群组“周末掼蛋”"));
            QVERIFY(UiProbe::tapAlertButton(Localization::text("ok"), app->window()));
            if (how == QLatin1String("leave")) {
                auto *page = new ChatGroupDetailViewController(id);
                navigation()->pushViewController(page, false);
                // Tapping exit before the page has loaded could act on a page that is still
                // waiting.
                QTRY_VERIFY_WITH_TIMEOUT(page->exitButton()->isVisible() && UiProbe::waitingHints(page->view()).isEmpty(),
                                         WaitMs);
                QVERIFY(UiProbe::tap(page->exitButton()));
                // Confirms the leave in the alert the exit button opens.
                QVERIFY(UiProbe::tapAlertButton(Localization::text("ok"), app->window()));
            } else {
                QVERIFY(XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
                            owner->changeOccupants(id, MessagingClient::OccupantChange::Remove, {memberName}, {}, c, d);
                        }).ok());
            }
            // Both the leave and the removal end with the member out of the group.
            QTRY_VERIFY_WITH_TIMEOUT(!inGroup(*member, id), WaitMs);
        }
        // Lets late notices arrive before the alert is read.
        XmppFixture::settle(*member);
        AlertView *shown = UiProbe::alert(app->window());
        if (alert.isEmpty()) {
            // If an alert does show, its message is printed.
            QVERIFY2(!shown, shown ? qPrintable(shown->message()) : "");
            return;
        }
        QVERIFY(shown);
        QCOMPARE(shown->title() + QLatin1Char('|') + shown->message(), alert);
    }

    void treatedApplicationIsNotListedAgain_data()
    {
        // Each answer doubles as the Localization key of the cell's button.
        QTest::addColumn<QString>("answer"); // the button tapped
        QTest::newRow("accepted") << "accept";
        QTest::newRow("refused") << "reject";
    }

    void treatedApplicationIsNotListedAgain()
    {
        QFETCH(QString, answer);
        const QString ownerName = XmppFixture::member(QStringLiteral("host"));
        const QString applicantName = XmppFixture::member(QStringLiteral("guest"));
        auto applicant = fixture->makeClient(applicantName);
        QVERIFY(XmppFixture::signIn(*applicant, applicantName));
        XmppClient *owner = signedInApp(ownerName);
        QVERIFY(owner);
        const QString id = create(*owner, QStringLiteral("合肥掼蛋联盟"), GroupStyle::PublicJoinNeedApproval);
        QVERIFY(!id.isEmpty());
        QVERIFY(!XmppFixture::awaitDone(
            [&](QObject *c, MessagingClient::Done d) { applicant->applyToGroup(id, QStringLiteral("让我进"), c, d); }));

        ApplyViewController *screen = requestsScreen();
        QTRY_COMPARE_WITH_TIMEOUT(screen->model()->rowCount(), 1, WaitMs);
        auto *cell = qobject_cast<ApplyFriendCell *>(screen->tableView()->indexWidget(screen->model()->index(0, 0)));
        QVERIFY(cell);
        // Made before the tap, so the applicant's notice cannot be missed.
        QSignalSpy answered(applicant.get(), &MessagingClient::joinApplicationAnswered);
        QVERIFY(UiProbe::tapButtonIn(cell, Localization::text(answer.toLatin1().constData())));
        // The row goes and the applicant hears the answer, so the answer reached the server before
        // the restart.
        QTRY_COMPARE_WITH_TIMEOUT(screen->model()->rowCount(), 0, WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty(), WaitMs);

        // The owner's app and the server start again; the app signs in by itself.
        app.reset();
        // Cleared together with the app, so launch can set a new shared client.
        MessagingClient::resetShared();
        // The applicant is not needed after this and goes before the server stops.
        applicant.reset();
        server->stop();
        QVERIFY2(server->start(), qPrintable(server->output()));
        // The app signs in by itself through the auto-login that signedInApp enabled.
        owner = launch(ownerName);
        QVERIFY(owner);
        QSignalSpy ready(owner, &XmppClient::sessionReady);
        QVERIFY(XmppFixture::waitUntil([&ready] { return !ready.isEmpty(); }));
        XmppFixture::settle(*owner);
        screen = requestsScreen();
        // Checked at once after settling: the answered application is not rebuilt from what the
        // restarted server sends.
        QCOMPARE(screen->model()->rowCount(), 0);
        // No alert shows for it either.
        QVERIFY(!UiProbe::alert(app->window()));
    }
};

QTEST_MAIN(TestXmppGroupNotices)
#include "tst_xmppgroupnotices.moc"
