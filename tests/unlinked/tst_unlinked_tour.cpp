/*
 * Each data row supplies a Show function that seeds data, builds its screen on the navigation it
 * is given, and returns whether the expected content appears. tour builds a fresh fixture for each
 * row and runs Show on the fixture's navigation. It then compares the window's title with the
 * row's title and captures the window under a name taken from the data tag. Rows that go through
 * settings replace the window root with a stack held in m_settingsStack. tour clears that root and
 * destroys the stack after each row, before the fixture goes out of scope.
 */
#include "contacts/ApplyViewController.h"
#include "contacts/ContactsViewController.h"
#include "core/PushOptionsForm.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/profiles/ProfileObject.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/Window.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/UiProbe.h"
#include "tests/unlinked/UnlinkedFixture.h"
#include "unlinked/BackupViewController.h"
#include "unlinked/BlackListViewController.h"
#include "unlinked/DebugViewController.h"
#include "unlinked/EMNavigationController.h"
#include "unlinked/EditNicknameViewController.h"
#include "unlinked/MyChatroomListViewController.h"
#include "unlinked/PushNotificationViewController.h"
#include "unlinked/SettingsViewController.h"
#include "unlinked/UserProfileEditViewController.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>

using F = UnlinkedFixture;

// The unlinked messaging screens rendered to PNG under the build's test output, each with
// data: the settings screen in its own navigation stack and what it opens, and the screens a
// host pushes directly.
class TestUnlinkedTour : public QObject {
    Q_OBJECT

    // Shows the screen on `navigation` and says whether it shows what it should.
    using Show = std::function<bool(UnlinkedFixture &fixture, NavigationController *navigation)>;

    // Keeps the stack made by settingsOn alive after the Show lambda returns, through the
    // screenshot, until tour resets it.
    std::unique_ptr<EMNavigationController> m_settingsStack;

    // The settings screen as the root of its own stack, the way a host would show it.
    SettingsViewController *settingsOn(UnlinkedFixture &fixture, NavigationController *&navigation)
    {
        // navigation is taken by reference and reassigned, so the lambda's own navigation then
        // points at the new settings stack rather than at the fixture's navigation.
        auto *settings = new SettingsViewController;
        m_settingsStack = std::make_unique<EMNavigationController>(settings);
        fixture.env().window().setRootViewController(m_settingsStack.get());
        navigation = m_settingsStack.get();
        F::settle();
        return settings;
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void tour_data()
    {
        QTest::addColumn<Show>("show");
        QTest::addColumn<QString>("title");

        // Seeds five buddies and three pending requests with usernames 13900000000 to 13900000002.
        // The badge must read 3, and the five names must collapse into the three index titles A, Z
        // and #.
        QTest::newRow("contacts") << Show([](UnlinkedFixture &fixture, NavigationController *navigation) {
            for (const QString &buddy : {F::kZhang, F::kAnna, F::kZoe, F::kWei, F::kDigits})
                fixture.makeBuddy(buddy);
            for (int i = 0; i < 3; ++i)
                ApplyViewController::shareController()->addNewApply(
                    {{QStringLiteral("username"), QStringLiteral("1390000000%1").arg(i)}, {QStringLiteral("applyStyle"), 0}});
            auto *contacts = new ContactsViewController;
            navigation->pushViewController(contacts, false);
            F::settle();
            return contacts->unapplyCountLabel()->text() == QStringLiteral("3")
                   && contacts->indexBar()->titles() == QStringList({QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("#")});
        }) << QString();

        QTest::newRow("settings") << Show([this](UnlinkedFixture &fixture, NavigationController *navigation) {
            SettingsViewController *settings = settingsOn(fixture, navigation);
            return settings->logoutButton()->isVisible();
        }) << Localization::text("title.setting");

        // Unlike the settings test, the display style here is Details, so the push form must show
        // mode row 1 checked and the display switch on.
        QTest::newRow("push") << Show([this](UnlinkedFixture &fixture, NavigationController *navigation) {
            PushOptions night;
            night.displayStyle = PushDisplayStyle::Details;
            night.noDisturbStatus = NoDisturbStatus::Night;
            night.noDisturbStartHour = 22;
            night.noDisturbEndHour = 7;
            MessagingClient::shared()->updatePushOptions(night);
            SettingsViewController *settings = settingsOn(fixture, navigation);
            UiProbe::tap(settings->row(SettingsViewController::PushRow));
            F::settle();
            auto *push = qobject_cast<PushNotificationViewController *>(navigation->topViewController());
            return push && push->form()->checkedModeRow() == 1 && push->form()->pushDisplaySwitch()->isChecked();
        }) << Localization::text("title.apnsSetting");

        // Typing "Zoe" must turn the tip label red before the screenshot, so the picture shows the
        // typing state.
        QTest::newRow("nickname") << Show([this](UnlinkedFixture &fixture, NavigationController *navigation) {
            SettingsViewController *settings = settingsOn(fixture, navigation);
            UiProbe::tap(settings->row(SettingsViewController::PushNicknameRow));
            F::settle();
            auto *editor = qobject_cast<EditNicknameViewController *>(navigation->topViewController());
            if (!editor)
                return false;
            editor->nickTextField()->setFocus();
            QTest::keyClicks(editor->nickTextField(), QStringLiteral("Zoe"));
            return editor->tipLabel()->styleSheet().contains(QStringLiteral("red"));
        }) << Localization::text("setting.editName");

        // Blocks four names. The blacklist's index bar must group them under A, Z and #.
        QTest::newRow("blacklist") << Show([this](UnlinkedFixture &fixture, NavigationController *navigation) {
            for (const QString &name : {F::kAnna, F::kZoe, F::kWei, F::kDigits})
                fixture.block(name);
            SettingsViewController *settings = settingsOn(fixture, navigation);
            UiProbe::tap(settings->row(SettingsViewController::BlackListRow));
            F::settle();
            auto *list = qobject_cast<BlackListViewController *>(navigation->topViewController());
            return list && list->indexBar()->titles() == QStringList({QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("#")});
        }) << Localization::text("friend.black");

        QTest::newRow("debug") << Show([this](UnlinkedFixture &fixture, NavigationController *navigation) {
            SettingsViewController *settings = settingsOn(fixture, navigation);
            UiProbe::tap(settings->row(SettingsViewController::DebugRow));
            F::settle();
            auto *debug = qobject_cast<DebugViewController *>(navigation->topViewController());
            return debug && !debug->versionRow()->detail().isEmpty();
        }) << Localization::text("title.debug");

        // Caches the member's own profile first, so the editor's nickname row shows that nickname
        // instead of the login name.
        QTest::newRow("own-profile") << Show([this](UnlinkedFixture &fixture, NavigationController *navigation) {
            ProfileObject own(QStringLiteral("cluser"));
            own.setText(QStringLiteral("username"), F::kMember);
            own.setText(QStringLiteral("nickname"), QStringLiteral("牌友小明"));
            UserProfileManager::sharedInstance()->saveProfiloUserInMemory(own);
            SettingsViewController *settings = settingsOn(fixture, navigation);
            UiProbe::tap(settings->row(SettingsViewController::PersonalInfoRow));
            F::settle();
            auto *editor = qobject_cast<UserProfileEditViewController *>(navigation->topViewController());
            return editor && editor->row(UserProfileEditViewController::NicknameRow)->detail() == QStringLiteral("牌友小明");
        }) << Localization::text("setting.personalInfo");

        // Stores three joined rooms under a key ending in the member's name. r3 has an empty name
        // and must still be listed, which gives a data source of size 3.
        QTest::newRow("my-chatrooms") << Show([](UnlinkedFixture &, NavigationController *navigation) {
            UserDefaults::standardUserDefaults()->setObject(
                QVariantMap{{QStringLiteral("r1"), QStringLiteral("周末掼蛋")}, {QStringLiteral("r2"), QStringLiteral("Bridge club")},
                            {QStringLiteral("r3"), QString()}},
                QStringLiteral("OnceJoinedChatrooms_") + F::kMember);
            auto *rooms = new MyChatroomListViewController;
            navigation->pushViewController(rooms, false);
            F::settle();
            return rooms->dataSource().size() == 3;
        }) << Localization::text("title.mychatroom");

        // Zhang sends one text message so there is history to back up. The title here is a literal
        // string, not a localization key.
        QTest::newRow("backup") << Show([](UnlinkedFixture &fixture, NavigationController *navigation) {
            fixture.makeBuddy(F::kZhang);
            fixture.server().peer(F::kZhang).send(F::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("今晚打牌吗")));
            auto *backup = new BackupViewController;
            navigation->pushViewController(backup, false);
            F::settle();
            UiProbe::tap(backup->backupButton());
            // The toast names the file.
            return QTest::qWaitFor([] { return UiProbe::toastText().contains(QStringLiteral("chat-backup-")); });
        }) << QStringLiteral("聊天记录备份和恢复");
    }

    // The fixture is local to each row. The root is cleared and the settings stack destroyed
    // before the fixture is released when the function returns.
    void tour()
    {
        QFETCH(Show, show);
        QFETCH(QString, title);
        UnlinkedFixture fixture;
        QVERIFY(show(fixture, fixture.navigation()));
        QCOMPARE(UiProbe::navigationTitle(&fixture.env().window()), title);
        // The capture name is the prefix plus the data tag, for example "tour-unlinked-push".
        VELMORA_VERIFY_SCREEN(&fixture.env().window(), QStringLiteral("tour-unlinked-") + QString::fromLatin1(QTest::currentDataTag()));
        fixture.env().window().setRootViewController(nullptr);
        m_settingsStack.reset();
    }
};

QTEST_MAIN(TestUnlinkedTour)
#include "tst_unlinked_tour.moc"
