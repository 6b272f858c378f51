/*
 * Drives the whole app end to end against a sample app server run as a child process and a Prosody
 * messaging server that takes its accounts from it, checking what a later start of the app does
 * with the credential left in a fake secret store. Each case gets a fresh test environment, build
 * settings and secret store in init, then calls launch to build a new AppDelegate over a messaging
 * client on the same store path, so a second launch sees the files and secrets the first left
 * behind. signIn fills the login screen and waits for the main screen and a connected session. The
 * cases then check the root screen, the kept credential and any alert after a restart, a log-out
 * or a password change.
 */
#include "app/AppDelegate.h"
#include "app/LoginController.h"
#include "app/MainController.h"
#include "chat/ChatViewController.h"
#include "contacts/ChatGroupDetailViewController.h"
#include "contacts/ContactView.h"
#include "contacts/GroupListViewController.h"
#include "contacts/Main_CardFriendsController.h"
#include "contacts/OccupantGridView.h"
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/BaseTableViewCell.h"
#include "core/MemberLogout.h"
#include "core/UserProfileManager.h"
#include "member/MemberInfoChange.h"
#include "tests/app/ContactRows.h"
#include "member/My_updPWDController.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/xmpp/XmppClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/platform/messaging/xmpp/ProsodyServer.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/SampleServerProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {
// A sample member the app server's friend lists hold, as first registered.
const QString kMember = QStringLiteral("13800000002");
// A second account, used only to own the group the member is invited into.
const QString kOwner = QStringLiteral("13800000000");
// The password both accounts start with; the password-change case sets it back at its end so later
// cases can sign in with it.
const QString kPassword = QStringLiteral("123456");
// Upper bound, in milliseconds, for each wait on the network or the messaging server.
constexpr int kWaitMs = 20000;
} // namespace

// Staying signed in over a real messaging server: the app signs a member in against the sample
// server and a Prosody that takes its accounts from it, keeps the credential in the secret store,
// and a restart of the app signs in again, after a password change too; without a secret
// service, or after a log-out, the restart shows the login screen, and no alert. After either
// sign-in the member is named by his own latest record.
class TestStaySignedIn : public QObject {
    Q_OBJECT

    quint16 samplePort = 0;
    // Started once for all cases in initTestCase and stopped in cleanupTestCase.
    QProcess sampleServer;
    std::unique_ptr<ProsodyServer> prosody;
    std::unique_ptr<TestEnvironment> env;
    // Reset before each launch, so at most one app instance exists at a time.
    std::unique_ptr<AppDelegate> app;
    // Taken again from FakeSecretStore::install in each init; used to read the stored secrets and
    // to switch the secret service on or off.
    FakeSecretStore *secrets = nullptr;

    // The client's files live under the per-case environment root, so launches within one case
    // reuse them and a new case starts without them.
    QString storePath() const { return env->root() + QStringLiteral("/messaging-xmpp"); }

    ViewController *rootScreen() const
    {
        // The screen shown is the first controller of the window's navigation stack; null when the
        // root is not a navigation controller, so the casts on the result simply fail.
        auto *navigation = qobject_cast<NavigationController *>(app->window()->rootViewController());
        return navigation ? navigation->viewControllers().value(0) : nullptr;
    }

    // A start of the app, with a messaging client of its own on the same files.
    void launch()
    {
        // The previous app goes first, before a new shared client is installed for the next one.
        app.reset();
        // A fresh client on the same store path stands for a process restart: state in memory is
        // gone, but the files stay.
        MessagingClient::setShared(new XmppClient(prosody->settings(), storePath()));
        app = std::make_unique<AppDelegate>();
        QVERIFY(app->applicationDidFinishLaunchingWithOptions({}));
    }

    void signIn(const QString &password)
    {
        auto *login = qobject_cast<LoginController *>(rootScreen());
        QVERIFY(login);
        login->username()->setText(kMember);
        login->password()->setText(password);
        UiProbe::tap(login->loginButton());
        // Both the main screen and a connected session are awaited, since later steps read the
        // client's state.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<MainController *>(rootScreen()), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(MessagingClient::shared()->connectionState() == ConnectionState::Connected, kWaitMs);
    }

    static ContactView *findTile(ChatGroupDetailViewController *details, const QString &username)
    {
        const QList<ContactView *> tiles = details->scrollView()->tiles();
        // Gives the first tile whose remark equals the username, or null when none has it yet;
        // callers retry until it appears.
        const auto found = std::find_if(tiles.cbegin(), tiles.cend(), [&username](ContactView *tile) { return tile->remark() == username; });
        return found == tiles.cend() ? nullptr : *found;
    }

    // The secret store keys the credential by the member's username with the @localhost domain
    // appended.
    bool credentialKept() const { return secrets->secrets().contains(kMember + QStringLiteral("@localhost")); }

private Q_SLOTS:
    void initTestCase()
    {
        // Gives the listening port, or zero on failure, which the check turns into a failure
        // showing the process error.
        samplePort = SampleServerProcess::start(sampleServer, {QStringLiteral("--root"), TestPaths::sampleRoot()});
        QVERIFY2(samplePort, qPrintable(sampleServer.errorString()));
        // Prosody is pointed at the sample server's base URL on that port, from which it takes its
        // accounts.
        prosody = std::make_unique<ProsodyServer>(QStringLiteral("http://127.0.0.1:%1/mirvo/").arg(samplePort));
        QVERIFY2(prosody->start(), qPrintable(prosody->output()));
    }

    void cleanupTestCase()
    {
        prosody.reset();
        // Asked to terminate first; killed only when it has not exited within waitForFinished's
        // default timeout.
        sampleServer.terminate();
        if (!sampleServer.waitForFinished())
            sampleServer.kill();
    }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // Points the app at the sample server started in initTestCase.
        BuildSettings::setValue(QStringLiteral("AppServerHost"), QStringLiteral("127.0.0.1:%1").arg(samplePort));
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("firstLaunch"));
        // A new fake store per case, so no credential carries over from an earlier case.
        secrets = FakeSecretStore::install();
    }

    void cleanup()
    {
        // The app goes before the environment it runs in.
        app.reset();
        env.reset();
    }

    void restartSignsInAgain_data()
    {
        QTest::addColumn<bool>("secretService");
        QTest::newRow("secret service") << true;
        QTest::newRow("no secret service") << false;
    }

    void restartSignsInAgain()
    {
        QFETCH(bool, secretService);
        // With the service off no credential can be kept, so the second launch must stop at the
        // login screen.
        secrets->setAvailable(secretService);
        launch();
        signIn(kPassword);
        // With a secret service the credential must be kept; without one the client must instead
        // have turned auto-login off.
        if (secretService)
            QTRY_VERIFY(credentialKept());
        else
            QTRY_VERIFY(!MessagingClient::shared()->isAutoLoginEnabled());

        launch();
        if (secretService) {
            // Checked at once, without waiting: with a kept credential the app opens on the main
            // screen, and the session connects afterwards.
            QVERIFY(qobject_cast<MainController *>(rootScreen()));
            QTRY_COMPARE_WITH_TIMEOUT(MessagingClient::shared()->loginInfo().username, kMember, kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(MessagingClient::shared()->connectionState() == ConnectionState::Connected, kWaitMs);
        } else {
            QVERIFY(qobject_cast<LoginController *>(rootScreen()));
            // Time for a resume to have run, had one started.
            QTest::qWait(1500);
            QVERIFY(qobject_cast<LoginController *>(rootScreen()));
            // Empty login info shows no sign-in was even attempted.
            QVERIFY(MessagingClient::shared()->loginInfo().isEmpty());
        }
        // In both rows no alert may appear.
        QVERIFY(!UiProbe::alert(app->window()));
    }

    // "修改密码": the session and the next start go on with the new password, which is the one
    // the messaging server now takes.
    void passwordChangeKeepsTheMemberSignedIn()
    {
        const QString changed = QStringLiteral("abc789");
        launch();
        signIn(kPassword);
        QTRY_VERIFY(credentialKept());

        // The password screen is built and pushed directly, given the member's id and stored
        // password from the app config.
        auto *editor = new My_updPWDController;
        editor->setMemberId(AppConfig::getUserInfoByKey(QStringLiteral("id")).toString());
        editor->setOldPwd(AppConfig::getUserInfoByKey(QStringLiteral("passWord")).toString());
        app->mainController()->navigationController()->pushViewController(editor, false);
        editor->oldpassword()->setText(kPassword);
        editor->password()->setText(changed);
        editor->newpassword()->setText(changed);
        UiProbe::tap(editor->submitButton());
        // The notice confirms the server took the change; only then must the kept secret hold the
        // new password.
        QTRY_COMPARE_WITH_TIMEOUT(UiProbe::noticeText(app->window()), QStringLiteral("密码修改成功"), kWaitMs);
        QTRY_COMPARE(secrets->secrets().value(kMember + QStringLiteral("@localhost")), changed);

        // This launch must resume with the new password, which the messaging server now accepts
        // too.
        launch();
        QTRY_COMPARE_WITH_TIMEOUT(MessagingClient::shared()->loginInfo().username, kMember, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(MessagingClient::shared()->connectionState() == ConnectionState::Connected, kWaitMs);
        QVERIFY(qobject_cast<MainController *>(rootScreen()));
        QVERIFY(!UiProbe::alert(app->window()));

        // The sample member's password back, for the cases after this one.
        MemberLogout::logOut(app->mainController());
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginController *>(rootScreen()), kWaitMs);
        // Signing in with the changed password and changing it back restores the starting
        // password.
        signIn(changed);
        auto *back = new My_updPWDController;
        back->setMemberId(AppConfig::getUserInfoByKey(QStringLiteral("id")).toString());
        back->setOldPwd(AppConfig::getUserInfoByKey(QStringLiteral("passWord")).toString());
        app->mainController()->navigationController()->pushViewController(back, false);
        back->oldpassword()->setText(changed);
        back->password()->setText(kPassword);
        back->newpassword()->setText(kPassword);
        UiProbe::tap(back->submitButton());
        // Waiting here keeps the next case from starting before the change back has reached the
        // store.
        QTRY_COMPARE(secrets->secrets().value(kMember + QStringLiteral("@localhost")), kPassword);
    }

    void ownNameAndPictureAfterSigningInAgain_data()
    {
        QTest::addColumn<bool>("restart"); // the app starts again, where the member signed out and in
        QTest::addColumn<QString>("nickname");
        // Each row sets its own nickname, so a name left over from the other row cannot pass the
        // comparisons.
        QTest::newRow("signed out and in") << false << QStringLiteral("掼蛋老李");
        QTest::newRow("the app started again") << true << QStringLiteral("牌桌老李");
    }

    // His 通讯录 row and his tile in another member's group show the nickname and picture he
    // gave himself, at once, without 我的 being opened: the friends' names the sign-in fetches
    // hold him too, as first registered.
    void ownNameAndPictureAfterSigningInAgain()
    {
        QFETCH(bool, restart);
        QFETCH(QString, nickname);
        launch();
        signIn(kPassword);
        // Another member's group with him in it.
        XmppClient owner(prosody->settings(), env->root() + QStringLiteral("/owner"));
        QSignalSpy ownerReady(&owner, &XmppClient::sessionReady);
        // The login result is ignored; readiness is awaited through the sessionReady signal
        // instead.
        owner.login(kOwner, kPassword, nullptr, [](const MessagingResult<LoginInfo> &) {});
        QTRY_VERIFY_WITH_TIMEOUT(!ownerReady.isEmpty(), kWaitMs);
        GroupDraft draft;
        draft.subject = QStringLiteral("周三牌局") + nickname;
        draft.style = GroupStyle::PrivateOnlyOwnerInvite;
        draft.invitees = {kMember};
        draft.maxUsers = 50;
        QString groupId;
        // The group id arrives in the callback; the retry below runs the event loop until it is
        // set.
        owner.createGroup(draft, nullptr, [&groupId](const MessagingResult<MessagingGroup> &made) { groupId = made.value.groupId; });
        QTRY_VERIFY_WITH_TIMEOUT(!groupId.isEmpty(), kWaitMs);
        // True once the app's own client lists the new group.
        const auto isMember = [&groupId] {
            const QList<MessagingGroup> groups = MessagingClient::shared()->groups();
            return std::any_of(groups.cbegin(), groups.cend(), [&groupId](const MessagingGroup &group) { return group.groupId == groupId; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(isMember(), kWaitMs);
        // The app says the member joined it.
        QTRY_VERIFY(UiProbe::alert(app->window()));
        // The join alert is dismissed with the localized ok button before the profile change.
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok"), app->window()));

        // Saved as the profile page saves them.
        const QString head = QStringLiteral("upload/head/101.png");
        bool saved = false;
        // The callback merges the sent fields into the member's stored record; saved stays false
        // until that merge reports success.
        MemberInfoChange::send(app->mainController(), AppConfig::getUserInfoByKey(QStringLiteral("id")).toString(),
                               {{QStringLiteral("memberName"), nickname}, {QStringLiteral("head"), head}},
                               [&saved](const QVariantMap &sent) { saved = MemberInfoChange::mergeIntoStoredRecord(kMember, sent); });
        QTRY_VERIFY_WITH_TIMEOUT(saved, kWaitMs);
        // The restart row resumes with the kept credential in a new launch; the other row logs out
        // and signs in on the same app.
        if (restart) {
            launch();
            QTRY_VERIFY_WITH_TIMEOUT(MessagingClient::shared()->connectionState() == ConnectionState::Connected, kWaitMs);
        } else {
            MemberLogout::logOut(app->mainController());
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginController *>(rootScreen()), kWaitMs);
            signIn(kPassword);
        }

        MainController *main = app->mainController();
        // Opens the contacts tab through its tagged button.
        QVERIFY(UiProbe::tap(qobject_cast<QAbstractButton *>(ViewTag::viewWithTag(main->cardFriendsView(), MainController::kCardFriendsButtonTag))));
        Main_CardFriendsController *friends = main->contactsVC();
        QVERIFY(friends);
        // The friends' names are in (kept from the last sign-in, or the sign-in's fill).
        QTRY_VERIFY_WITH_TIMEOUT(UserProfileManager::sharedInstance()->getUserProfileByUsername(QStringLiteral("13800000003")), kWaitMs);
        // Delivers posted events so the table has drawn its rows before ContactRows::drawn looks
        // for the member.
        QCoreApplication::sendPostedEvents();
        BaseTableViewCell *row = ContactRows::drawn(friends, kMember);
        QVERIFY(row);
        QCOMPARE(row->textLabel()->text(), nickname);
        // The picture is compared as the URL the app server builds from the saved head path.
        QCOMPARE(RemoteImageCache::imageURL(row->imageView()), AppServer::urlForPath(head));

        // 群组, the group, its details.
        friends->tableView()->scrollToTop();
        // The scroll to the top keeps the group entry where tapText can find it.
        QVERIFY(UiProbe::tapText(friends->view(), Localization::text("title.group")));
        NavigationController *navigation = main->navigationController();
        auto *groups = qobject_cast<GroupListViewController *>(navigation->topViewController());
        QVERIFY(groups);
        QAbstractItemModel *rows = groups->tableView()->model();
        const auto rowOfGroup = [rows, &draft] {
            // Row of the first exact match of the subject; with no match the list is empty,
            // value(0) gives an invalid index and its row is -1.
            return rows->match(rows->index(0, 0), Qt::DisplayRole, draft.subject, 1, Qt::MatchExactly).value(0).row();
        };
        QTRY_VERIFY(rowOfGroup() > 0);
        QVERIFY(UiProbe::tapRow(groups->tableView(), rowOfGroup()));
        auto *chat = qobject_cast<ChatViewController *>(navigation->topViewController());
        QVERIFY(chat);
        // The chat's right bar button opens the group's details.
        QVERIFY(UiProbe::tapBarItem(chat->navigationItem()->rightBarButtonItem()));
        auto *details = qobject_cast<ChatGroupDetailViewController *>(navigation->topViewController());
        QVERIFY(details);
        ContactView *tile = nullptr;
        // The assignment inside the retry keeps the tile found, so the checks below read that same
        // tile.
        QTRY_VERIFY_WITH_TIMEOUT((tile = findTile(details, kMember)), kWaitMs);
        // Retried as well, since the tile may appear before its name is filled in.
        QTRY_COMPARE_WITH_TIMEOUT(tile->remarkLabel()->text(), nickname, kWaitMs);
        QCOMPARE(RemoteImageCache::imageURL(tile->imageView()), AppServer::urlForPath(head));
    }

    void logOutForgetsTheCredential()
    {
        launch();
        signIn(kPassword);
        QTRY_VERIFY(credentialKept());
        // Log-out must both return to the login screen and drop the kept credential.
        MemberLogout::logOut(app->mainController());
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginController *>(rootScreen()), kWaitMs);
        QTRY_VERIFY(!credentialKept());

        launch();
        QVERIFY(qobject_cast<LoginController *>(rootScreen()));
        // As in the row without a secret service, the screen is checked again after a pause to
        // rule out a late resume.
        QTest::qWait(1500);
        QVERIFY(qobject_cast<LoginController *>(rootScreen()));
        QVERIFY(!UiProbe::alert(app->window()));
    }
};

QTEST_MAIN(TestStaySignedIn)
#include "tst_staysignedin.moc"
