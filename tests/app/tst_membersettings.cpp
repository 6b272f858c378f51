/*
 * A Qt Test suite for the settings screen pushed over the signed-in shell. init queues the
 * member-lookup answer, saves the member record and signs in. open pushes a new
 * My_SettingController, and popped tells whether it has left the top of the stack. The push-option
 * tests store options on the client, drive the switch, the mode rows and the alert buttons, call
 * savePushOptions, and compare what the client then holds. The log-out tests check the screens,
 * the posted login states and every persistent store. The last test shows that a second member's
 * session is untouched by a late answer meant for the first.
 */
#include "app/LoginController.h"
#include "app/MainController.h"
#include "contacts/InvitationManager.h"
#include "core/AppConfig.h"
#include "core/MemberLogout.h"
#include "core/MenuRow.h"
#include "core/UserProfileManager.h"
#include "member/MyController.h"
#include "member/My_SettingController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "tests/app/ShellHarness.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/UiProbe.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {
const QString kSecond = QStringLiteral("13900000000");
const QString kMemberByLoginName = QStringLiteral("shop/member/memberByLoginName.ajax");

// Builds the options a row stores or expects. The nickname is always the same, the style and
// status are cast from plain ints, and -1 hours mark the off mode in the rows below.
PushOptions options(int style, int status, int start, int end)
{
    PushOptions o;
    o.nickname = QStringLiteral("老王");
    o.displayStyle = PushDisplayStyle(style);
    o.noDisturbStatus = NoDisturbStatus(status);
    o.noDisturbStartHour = start;
    o.noDisturbEndHour = end;
    return o;
}

// The data field is itself compact JSON serialized into a string inside the outer object, so
// whoever reads it has to parse twice. The code is the string "200".
QByteArray memberAnswer(const QString &loginName, const QString &name)
{
    const QJsonObject data{{"id", "7"}, {"loginName", loginName}, {"memberName", name}};
    return QJsonDocument(QJsonObject{{"code", "200"},
                                     {"info", ""},
                                     {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}})
        .toJson(QJsonDocument::Compact);
}
} // namespace

// "设置": the push options the save button writes, and the log-out with what the next member
// finds afterwards.
class TestMemberSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellHarness> shell;
    // A QPointer, so it goes null if the controller is deleted after being popped, instead of
    // dangling.
    QPointer<My_SettingController> settings;

    void open()
    {
        settings = new My_SettingController;
        shell->navigation()->pushViewController(settings, false);
    }
    // True while a navigation controller exists and something other than this page is on top,
    // which also covers the page having been deleted.
    bool popped() const { return shell->navigation() && shell->navigation()->topViewController() != settings; }

private Q_SLOTS:
    void init()
    {
        shell = std::make_unique<ShellHarness>();
        // Queued before signIn, so the lookup made while signing in receives an answer.
        shell->env().server().reply(kMemberByLoginName, memberAnswer(ShellHarness::kMember, QStringLiteral("老王")));
        AppConfig::saveUserInfo({{"id", "7"}, {"loginName", ShellHarness::kMember}, {"memberName", "老王"}});
        shell->signIn();
    }

    void cleanup() { shell.reset(); }

    void saveRule_data()
    {
        // actions is a space-separated script. "switch" taps the details switch, "rowN" taps mode
        // row N, and any other word is the localization key of an alert button to tap.
        QTest::addColumn<PushOptions>("stored");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<PushOptions>("written");
        QTest::newRow("switch only, all day") << options(0, 0, 0, 24) << "switch" << options(1, 0, 0, 24);
        QTest::newRow("switch only, night") << options(1, 1, 22, 7) << "switch" << options(0, 1, 22, 7);
        QTest::newRow("no change") << options(0, 1, 22, 7) << "" << options(0, 1, 22, 7);
        // Choosing row 2 writes status 2 and clears both hours to -1, whatever hours were stored.
        QTest::newRow("night to off") << options(0, 1, 22, 7) << "row2" << options(0, 2, -1, -1);
        // Saving with status 2 normalizes stored hours such as 3 and 4 to -1 even without any tap.
        QTest::newRow("off with other stored hours") << options(0, 2, 3, 4) << "" << options(0, 2, -1, -1);
        // Row 0 asks for confirmation: yes writes status 0 with hours 0 to 24, and no leaves the
        // stored options unchanged.
        QTest::newRow("all day, yes") << options(0, 2, -1, -1) << "row0 yes" << options(0, 0, 0, 24);
        QTest::newRow("all day, no") << options(0, 2, -1, -1) << "row0 no" << options(0, 2, -1, -1);
        // Row 1 keeps the stored 22 to 7 hours and changes only the status.
        QTest::newRow("mode only, equal hours") << options(0, 0, 22, 7) << "row1" << options(0, 1, 22, 7);
    }
    void saveRule()
    {
        QFETCH(PushOptions, stored);
        QFETCH(QString, actions);
        QFETCH(PushOptions, written);
        MessagingClient *client = shell->client();
        client->updatePushOptions(stored);
        ShellHarness::settle();
        open();
        // The page opens showing the stored state: the switch is on only for Details, and the
        // checked row equals the status number.
        QCOMPARE(settings->pushDisplaySwitch()->isChecked(), stored.displayStyle == PushDisplayStyle::Details);
        QCOMPARE(settings->checkedModeRow(), int(stored.noDisturbStatus));
        // Mode rows sit one below their index because row 0 of the table is the details row.
        for (const QString &action : actions.split(' ', Qt::SkipEmptyParts)) {
            if (action == QLatin1String("switch"))
                UiProbe::tap(settings->pushDisplaySwitch());
            else if (action.startsWith(QLatin1String("row")))
                UiProbe::tap(settings->tableView()->row(1 + action.mid(3).toInt())); // below the details row
            else
                QVERIFY(UiProbe::tapAlertButton(Localization::text(action.toLatin1().constData())));
        }
        // After a refused confirmation the checked row goes back to the stored mode.
        if (actions.endsWith(QLatin1String("no")))
            QCOMPARE(settings->checkedModeRow(), int(stored.noDisturbStatus));
        settings->savePushOptions();
        // Saving pops the page at once, before the service answers; the settle afterwards lets the
        // update land.
        QVERIFY(popped());
        ShellHarness::settle();
        QCOMPARE(client->pushOptions(), written);
        // The push nickname is the service's own, whatever the page read.
        QCOMPARE(client->pushOptions().nickname, stored.nickname);
    }

    // 通知显示消息详情 is a switch, 51 x 31 at its row's right end, and the whole row answers:
    // a tap on the title or beside the switch turns it, as a tap on the switch does.
    void detailsRowTurnsItsSwitch()
    {
        open();
        MenuRow *row = settings->tableView()->row(0);
        QCOMPARE(row->title(), Localization::text("setting.showDetail"));
        QAbstractButton *control = settings->pushDisplaySwitch();
        QVERIFY(control->inherits("Switch"));
        QCOMPARE(control->parentWidget(), row);
        QCOMPARE(control->size(), QSize(51, 31));
        // Flushing layout requests gives the switch its final geometry before it is measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The switch is vertically centred within one pixel and ends no more than 15 pixels from
        // the row's right edge.
        QVERIFY(qAbs(control->geometry().center().y() - row->height() / 2) <= 1);
        QVERIFY(row->width() - control->geometry().right() - 1 <= 15);
        QVERIFY(!control->isChecked());
        // Points are mapped into window coordinates so the tap goes through the window's own
        // hit-testing.
        const auto tapRowAt = [row](const QPoint &at) { UiProbe::tapAt(row->mapTo(row->window(), at), row->window()); };
        tapRowAt(QPoint(30, row->height() / 2)); // the title
        QVERIFY(control->isChecked());
        // Style 1 is the checked switch and 0 the unchecked one, in step with each toggle.
        QCOMPARE(settings->pushDisplayStyle(), 1);
        tapRowAt(QPoint(control->x() - 20, 3)); // beside the switch, at the row's top
        QVERIFY(!control->isChecked());
        QCOMPARE(settings->pushDisplayStyle(), 0);
        QVERIFY(UiProbe::tap(control));
        QVERIFY(control->isChecked());
        QCOMPARE(settings->pushDisplayStyle(), 1);
        // Compares the rendered window with the stored reference image named here.
        VELMORA_VERIFY_SCREEN(row->window(), QStringLiteral("settings-details-switch"));
    }

    void aFailedUpdateShowsAfterThePop()
    {
        open();
        UiProbe::tap(settings->pushDisplaySwitch());
        bool done = false;
        // Logging the client off before the save makes the options update fail.
        shell->client()->logoff(false, shell->client(), [&done](const MessagingStatus &) { done = true; });
        ShellHarness::settle();
        QVERIFY(done);
        settings->savePushOptions();
        ShellHarness::settle();
        // The failure is reported in a toast, even though the page has already been popped.
        QVERIFY(!UiProbe::toastText().isEmpty());
    }

    void logOut_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("signedOut");
        // Error 0 is a plain success, the not-logged-in error is treated as signed out all the
        // same, and a network error keeps the member in.
        QTest::newRow("no error") << 0 << true;
        QTest::newRow("1002") << int(MessagingErrorCode::NotLoggedIn) << true;
        QTest::newRow("other") << int(MessagingErrorCode::Network) << false;
    }
    void logOut()
    {
        QFETCH(int, error);
        QFETCH(bool, signedOut);
        // failNext makes only the next logoff call fail, with the given code and message.
        if (error)
            EmbeddedServer::shared()->failNext(QStringLiteral("logoff"),
                                               MessagingError{MessagingErrorCode(error), QStringLiteral("网络不可用")});
        InvitationManager::sharedInstance()->addNewApply(
            {{"title", "13700000000"}, {"username", "13700000000"}, {"applyMessage", "加个好友"}, {"applyStyle", 0}},
            ShellHarness::kMember);
        UserDefaults::standardUserDefaults()->setObject(ShellHarness::kMember, MemberLogout::lastLoginKey());
        UserDefaults::standardUserDefaults()->setObject(QVariantMap{{ShellHarness::kMember, 4}}, MemberLogout::unreadCountKey());
        // Synchronizing writes the seeded entries to disk, so the on-disk checks at the end prove
        // removal rather than values that were never written.
        UserDefaults::standardUserDefaults()->synchronize();
        open();
        UiProbe::tap(settings->logoutButton());
        // While logoff is in flight the page shows exactly one waiting hint.
        QCOMPARE(UiProbe::waitingHints(settings->view()), QStringList{Localization::text("setting.logoutOngoing")});
        ShellHarness::settle();
        if (!signedOut) {
            QCOMPARE(UiProbe::toastText(), QStringLiteral("网络不可用"));
            QVERIFY(shell->main());
            // The only login state ever posted is the true from signIn; a failed logoff posts no
            // false.
            QCOMPARE(shell->postedLoginStates, QVariantList{true});
            QCOMPARE(UiProbe::waitingHints(settings->view()), QStringList());
            // Still signed in: the record stays.
            QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("loginName")).toString(), ShellHarness::kMember);
            QVERIFY(UserDefaults::standardUserDefaults()->objectForKey(MemberLogout::unreadCountKey()).isValid());
            return;
        }
        QVERIFY(!shell->main());
        QVERIFY(qobject_cast<LoginController *>(shell->top()));
        QCOMPARE(shell->postedLoginStates.last(), QVariant(false));
        QVERIFY(InvitationManager::sharedInstance()->dataSource().isEmpty());
        QVERIFY(!shell->client()->isAutoLoginEnabled());
        // Nothing of the member stays in the user defaults: no record, no last login name, no
        // unread count under their number, on disk either.
        QVERIFY(AppConfig::getUserInfo().isEmpty());
        // Checked both in memory and in a fresh reader on the defaults file.
        QVERIFY(!UserDefaults::standardUserDefaults()->objectForKey(MemberLogout::lastLoginKey()).isValid());
        QVERIFY(!UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("UserInfo")).isValid());
        const UserDefaults onDisk(UserDefaults::standardUserDefaults()->filePath());
        QVERIFY(!onDisk.objectForKey(MemberLogout::unreadCountKey()).isValid());
        QVERIFY(!onDisk.objectForKey(MemberLogout::lastLoginKey()).isValid());
    }

    void theNextMemberFindsNothingOfTheFirst()
    {
        MainController *first = shell->main();
        auto *tab = qobject_cast<MyController *>(first->viewControllers().at(3));
        QVERIFY(tab);
        // A slow refresh for the first member is still out when they log out.
        shell->env().server().clear();
        // This answer names the first member differently. The 400 makes the answer slow, and the
        // 600 ms wait at the end outlasts it.
        shell->env().server().reply(kMemberByLoginName, memberAnswer(ShellHarness::kMember, QStringLiteral("迟到的")),
                                    200, 400);
        tab->getUserInfo();
        // Waits until the request has actually been sent, so it is still out when the log-out
        // happens.
        QTRY_VERIFY(!shell->env().server().requests(kMemberByLoginName).isEmpty());
        open();
        UiProbe::tap(settings->logoutButton());
        ShellHarness::settle();
        QVERIFY(!shell->main());

        // The second account is created on the embedded service and logged in directly through the
        // client; the local context scopes the callback.
        EmbeddedServer::shared()->createAccount(kSecond, ShellHarness::kPassword);
        AppConfig::saveUserInfo({{"id", "8"}, {"loginName", kSecond}, {"memberName", "小李"}});
        shell->env().server().clear();
        shell->env().server().reply(kMemberByLoginName, memberAnswer(kSecond, QStringLiteral("小李")));
        bool done = false;
        QObject context;
        shell->client()->login(kSecond, ShellHarness::kPassword, &context,
                               [&done](const MessagingResult<LoginInfo> &) { done = true; });
        ShellHarness::settle();
        QVERIFY(done);
        // Posting the login state builds a new root for the second member.
        shell->postLoginStateChange(true);
        ShellHarness::settle();
        QVERIFY(shell->main());
        QVERIFY(shell->main() != first);
        // Nothing cached for the first member survives: neither the profile nor the request list.
        QVERIFY(!UserProfileManager::sharedInstance()->getUserProfileByUsername(ShellHarness::kMember));
        QVERIFY(InvitationManager::sharedInstance()->dataSource().isEmpty());
        auto *secondTab = qobject_cast<MyController *>(shell->main()->viewControllers().at(3));
        // Selecting the My tab makes it load the second member's name.
        UiProbe::tap(qobject_cast<QAbstractButton *>(
            ViewTag::viewWithTag(shell->main()->tabBarView(), MainController::kTabButtonTag + 3)));
        QTRY_COMPARE(secondTab->headName()->text(), QStringLiteral("小李"));
        // The first member's late answer arrives and changes nothing.
        QTest::qWait(600);
        // The stored record still belongs to the second member after the first member's late
        // answer has had time to arrive.
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("memberName")).toString(), QStringLiteral("小李"));
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("loginName")).toString(), kSecond);
    }
};

QTEST_MAIN(TestMemberSettings)
#include "tst_membersettings.moc"
