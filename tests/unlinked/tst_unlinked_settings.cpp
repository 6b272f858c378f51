/*
 * Checks the messaging settings screen as the root of an EMNavigationController in the fixture's
 * window, along with the screens its rows push. Every test gets a fresh fixture, a cleared list of
 * login-state notifications and a new settings screen from init, and cleanup takes them down
 * again. The tests tap widgets through UiProbe and call F::settle so queued work finishes. They
 * then compare what the screen shows with the state held by MessagingClient and UserDefaults.
 * Data-driven cases cover the switch rows, the rows that open other screens, the logout error
 * codes and the nickname inputs.
 */
#include "core/MenuRow.h"
#include "core/PlaceholderController.h"
#include "core/PushOptionsForm.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/UiProbe.h"
#include "tests/unlinked/UnlinkedFixture.h"
#include "unlinked/BlackListViewController.h"
#include "unlinked/EMNavigationController.h"
#include "unlinked/EditNicknameViewController.h"
#include "unlinked/PushNotificationViewController.h"
#include "unlinked/SettingsViewController.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using F = UnlinkedFixture;

// The messaging settings screen in its own navigation stack, and the push and push-nickname
// screens it opens, against the embedded messaging service.
class TestSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<UnlinkedFixture> fixture;
    // The test owns the stack. The screen is held in a QPointer because the stack owns it, so the
    // pointer becomes null if the stack destroys the screen.
    std::unique_ptr<EMNavigationController> navigation;
    QPointer<SettingsViewController> settings;
    // Holds the object of each loginStateChange notification in the order it was posted. logOut
    // expects exactly one false after a sign-out and nothing after a refused one.
    QVariantList postedLoginStates;

    MessagingClient *client() const { return MessagingClient::shared(); }
    UserDefaults *defaults() const { return UserDefaults::standardUserDefaults(); }

    // The settle after the tap lets any push or presentation finish before the caller reads
    // topViewController.
    void openRow(int row)
    {
        UiProbe::tap(settings->row(row));
        F::settle();
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    // The list is cleared before the observer is added, so each test sees only the notifications
    // posted during that test.
    void init()
    {
        fixture = std::make_unique<UnlinkedFixture>();
        postedLoginStates.clear();
        NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("loginStateChange"),
                                                         [this](const Notification &note) { postedLoginStates << note.object; });
        settings = new SettingsViewController;
        navigation = std::make_unique<EMNavigationController>(settings);
        // The stack becomes the window's root, so navigationTitle and toastText read from this
        // window show this stack.
        fixture->env().window().setRootViewController(navigation.get());
        F::settle();
    }

    void cleanup()
    {
        // The window stops pointing at the stack before the stack is destroyed. Only then is the
        // fixture that owns the window released.
        fixture->env().window().setRootViewController(nullptr);
        navigation.reset();
        fixture.reset();
    }

    // The keys are listed in row order, so keys.at(row) is the title of row number row. If
    // RowCount grew past nine entries, at() would be out of range.
    void rowsAndFooter()
    {
        QCOMPARE(UiProbe::navigationTitle(&fixture->env().window()), Localization::text("title.setting"));
        QCOMPARE(settings->logoutButton()->text(), Format::string(Localization::text("setting.loginUser"), F::kMember));
        const QStringList keys{"setting.autoLogin", "title.apnsSetting", "title.buddyBlock", "title.debug", "setting.useIp",
                               "setting.deleteConWhenLeave", "setting.iospushname", "setting.showCallInfo",
                               "setting.personalInfo"};
        // Scrolled to the end and back, each row keeps its own title and its own switch only.
        auto *scroll = settings->tableView()->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // Scrolling to the footer and back to row 0 runs the scroll area's layout once before the
        // titles and switches are read.
        scroll->ensureWidgetVisible(settings->logoutButton());
        scroll->ensureWidgetVisible(settings->row(0));
        for (int row = 0; row < SettingsViewController::RowCount; ++row) {
            QCOMPARE(settings->row(row)->title(), Localization::text(keys.at(row)));
            const QList<QCheckBox *> switches = settings->row(row)->findChildren<QCheckBox *>();
            // switchOfRow returns null for a row without a switch. Such a row must hold no
            // checkbox at all, and a switch row must hold exactly its own.
            if (QCheckBox *own = settings->switchOfRow(row))
                QCOMPARE(switches, QList<QCheckBox *>{own});
            else
                QVERIFY2(switches.isEmpty(), qPrintable(keys.at(row)));
        }
    }

    // The four rows that carry a switch. The rows tagged "stored" keep their value in UserDefaults
    // as well as, or instead of, the service.
    void switches_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("auto-login") << int(SettingsViewController::AutoLoginRow);
        QTest::newRow("use IP, stored") << int(SettingsViewController::UseIpRow);
        QTest::newRow("delete conversation on leave") << int(SettingsViewController::DeleteConversationRow);
        QTest::newRow("call information, stored") << int(SettingsViewController::ShowCallInfoRow);
    }

    void switches()
    {
        QFETCH(int, row);
        // Gives the value the app now holds for the row. For UseIp it returns an invalid QVariant
        // when the service and the stored key disagree, so any mismatch fails the comparison with
        // a bool.
        const auto state = [this, row]() -> QVariant {
            switch (row) {
            case SettingsViewController::AutoLoginRow:
                return client()->isAutoLoginEnabled();
            case SettingsViewController::UseIpRow:
                // The service's switch and the stored value move together.
                return client()->useIp() == defaults()->boolForKey(QStringLiteral("identifier_userip_enable"))
                           ? QVariant(client()->useIp())
                           : QVariant();
            case SettingsViewController::DeleteConversationRow:
                return client()->deletesConversationOnGroupLeave();
            default:
                return defaults()->objectForKey(QStringLiteral("showCallInfo"));
            }
        };
        // Absent, the call information is off.
        QVERIFY(!settings->showCallInfoSwitch()->isChecked());
        QCheckBox *control = settings->switchOfRow(row);
        // Two taps check both directions. For example, with auto-login on, the first tap must turn
        // the switch and the service off, and the second must turn both back on.
        const bool before = control->isChecked();
        UiProbe::tap(control);
        QCOMPARE(control->isChecked(), !before);
        QCOMPARE(state(), QVariant(!before));
        UiProbe::tap(control);
        QCOMPARE(state(), QVariant(before));
        // Switch rows open nothing.
        openRow(row);
        QCOMPARE(navigation->topViewController(), settings.data());
    }

    // Pushes the blacklist to hide the settings screen, flips two service values behind its back,
    // then pops back. The switches must follow the service when the screen reappears. storedUseIp
    // is read after setUseIp, so the final check only asks that reappearing writes nothing new.
    void showsTheServiceStateWhenShownAgain()
    {
        openRow(SettingsViewController::BlackListRow);
        client()->setAutoLoginEnabled(!client()->isAutoLoginEnabled());
        client()->setUseIp(!client()->useIp());
        const QVariant storedUseIp = defaults()->objectForKey(QStringLiteral("identifier_userip_enable"));
        navigation->popViewControllerAnimated(false);
        F::settle();
        QCOMPARE(settings->autoLoginSwitch()->isChecked(), client()->isAutoLoginEnabled());
        QCOMPARE(settings->ipSwitch()->isChecked(), client()->useIp());
        // Showing is not switching: nothing stored.
        QCOMPARE(defaults()->objectForKey(QStringLiteral("identifier_userip_enable")), storedUseIp);
    }

    void rowsOpenTheirScreens_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("screen");
        QTest::newRow("push") << int(SettingsViewController::PushRow) << QStringLiteral("PushNotificationViewController");
        QTest::newRow("blacklist") << int(SettingsViewController::BlackListRow) << QStringLiteral("BlackListViewController");
        QTest::newRow("debug") << int(SettingsViewController::DebugRow) << QStringLiteral("DebugViewController");
        QTest::newRow("push nickname") << int(SettingsViewController::PushNicknameRow) << QStringLiteral("EditNicknameViewController");
        QTest::newRow("own profile") << int(SettingsViewController::PersonalInfoRow) << QStringLiteral("UserProfileEditViewController");
    }

    // Some rows push a PlaceholderController instead of the real screen. For those the expected
    // name is compared with placeholder->screen() rather than with the class name.
    void rowsOpenTheirScreens()
    {
        QFETCH(int, row);
        QFETCH(QString, screen);
        openRow(row);
        ViewController *top = navigation->topViewController();
        QVERIFY(top != settings.data());
        if (auto *placeholder = qobject_cast<PlaceholderController *>(top))
            QCOMPARE(placeholder->screen(), screen);
        else
            QCOMPARE(QString::fromLatin1(top->metaObject()->className()), screen);
    }

    // An error of 0 injects no failure. NotLoggedIn still counts as signed out, while a network
    // error keeps the member logged in.
    void logOut_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("no error") << 0 << true;
        QTest::newRow("1002") << int(MessagingErrorCode::NotLoggedIn) << true;
        QTest::newRow("other") << int(MessagingErrorCode::Network) << false;
    }

    void logOut()
    {
        QFETCH(int, error);
        QFETCH(bool, signedOut);
        // Only the next logoff call fails. Its description text is what the failure toast must
        // show word for word.
        if (error)
            fixture->server().failNext(QStringLiteral("logoff"), MessagingError{MessagingErrorCode(error), QStringLiteral("网络不可用")});
        UiProbe::tap(settings->logoutButton());
        // The waiting hint is read before settling, so it must appear as soon as the tap happens
        // and be gone once the logout completes.
        QCOMPARE(UiProbe::waitingHints(settings->view()), QStringList{Localization::text("setting.logoutOngoing")});
        F::settle();
        QVERIFY(UiProbe::waitingHints(settings->view()).isEmpty());
        if (signedOut) {
            QCOMPARE(postedLoginStates, QVariantList{false});
            return;
        }
        // On a refused logout the toast is shown on the window, no login-state change is posted,
        // and the login name is still kMember.
        QCOMPARE(UiProbe::toastText(&fixture->env().window()), QStringLiteral("网络不可用"));
        QVERIFY(postedLoginStates.isEmpty());
        QCOMPARE(client()->loginInfo().username, F::kMember);
    }

    // Seeds Night mode from 22 to 7 with the default display style, so the form opens with mode
    // row 1 checked and the display switch off.
    void pushScreen()
    {
        PushOptions night;
        night.noDisturbStatus = NoDisturbStatus::Night;
        night.noDisturbStartHour = 22;
        night.noDisturbEndHour = 7;
        client()->updatePushOptions(night);
        F::settle();
        openRow(SettingsViewController::PushRow);
        auto *push = qobject_cast<PushNotificationViewController *>(navigation->topViewController());
        QVERIFY(push);
        QCOMPARE(UiProbe::navigationTitle(&fixture->env().window()), Localization::text("title.apnsSetting"));
        PushOptionsForm *form = push->form();
        QCOMPARE(form->checkedModeRow(), 1);
        QVERIFY(!form->pushDisplaySwitch()->isChecked());
        // All day asks first; "no" keeps the night choice and its checkmark.
        form->selectMode(0);
        QCOMPARE(UiProbe::alert()->message(), Localization::text("setting.sureNotDisturb"));
        QVERIFY(UiProbe::tapAlertButton(Localization::text("no")));
        QCOMPARE(form->checkedModeRow(), 1);
        QCOMPARE(form->noDisturbingStart(), 22);
        // Choosing mode 2 and saving must pop back to settings and store Off with both hours at
        // -1. Toggling the switch must store the Details display style.
        form->selectMode(2);
        UiProbe::tap(form->pushDisplaySwitch());
        push->savePushOptions();
        F::settle();
        QCOMPARE(navigation->topViewController(), settings.data());
        const PushOptions saved = client()->pushOptions();
        QCOMPARE(saved.displayStyle, PushDisplayStyle::Details);
        QCOMPARE(saved.noDisturbStatus, NoDisturbStatus::Off);
        QCOMPARE(saved.noDisturbStartHour, -1);
        QCOMPARE(saved.noDisturbEndHour, -1);
    }

    // Spaces are not trimmed, so a field holding only "   " still counts as a name and is saved.
    void nickname_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty: refused") << QString();
        QTest::newRow("a name") << QStringLiteral("Amin");
        QTest::newRow("spaces are a name") << QStringLiteral("   ");
    }

    // The field starts empty even though the push nickname is already set. The tip label turns red
    // once anything is typed, and stays grey when nothing is typed.
    void nickname()
    {
        QFETCH(QString, typed);
        PushOptions named;
        named.nickname = QStringLiteral("旧昵称");
        client()->updatePushOptions(named);
        F::settle();
        openRow(SettingsViewController::PushNicknameRow);
        auto *editor = qobject_cast<EditNicknameViewController *>(navigation->topViewController());
        QVERIFY(editor);
        QLineEdit *field = editor->nickTextField();
        QVERIFY(field->text().isEmpty());
        const QString grey = editor->tipLabel()->styleSheet();
        field->setFocus();
        QTest::keyClicks(field, typed);
        QCOMPARE(editor->tipLabel()->styleSheet().contains(QStringLiteral("red")), !typed.isEmpty());
        // The return key saves nothing.
        QTest::keyClick(field, Qt::Key_Return);
        F::settle();
        QCOMPARE(navigation->topViewController(), editor);
        UiProbe::tap(editor->saveButton());
        F::settle();
        // An empty save shows an alert and stays on the editor. The old nickname and the grey tip
        // style are both left as they were.
        if (typed.isEmpty()) {
            QCOMPARE(UiProbe::alert()->message(), Localization::text("setting.namenotempty"));
            QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
            QCOMPARE(navigation->topViewController(), editor);
            QCOMPARE(client()->pushOptions().nickname, QStringLiteral("旧昵称"));
            QCOMPARE(editor->tipLabel()->styleSheet(), grey);
            return;
        }
        QCOMPARE(navigation->topViewController(), settings.data());
        QCOMPARE(client()->pushOptions().nickname, typed);
    }

    // Taps 20 pixels in from the bottom-left corner of the editor's view, with the point mapped
    // into window coordinates. Focus must leave the field while the typed text stays.
    void clickOutsideTheFieldEndsEditing()
    {
        openRow(SettingsViewController::PushNicknameRow);
        auto *editor = qobject_cast<EditNicknameViewController *>(navigation->topViewController());
        QVERIFY(editor);
        editor->nickTextField()->setFocus();
        QTest::keyClicks(editor->nickTextField(), QStringLiteral("ab"));
        QVERIFY(editor->nickTextField()->hasFocus());
        UiProbe::tapAt(editor->view()->mapTo(editor->window(), QPoint(20, editor->view()->height() - 20)), editor->window());
        QVERIFY(!editor->nickTextField()->hasFocus());
        QCOMPARE(editor->nickTextField()->text(), QStringLiteral("ab"));
    }
};

QTEST_MAIN(TestSettings)
#include "tst_unlinked_settings.moc"
