/*
 * Tests the create-group form, CreateGroupViewController, against the embedded messaging service
 * through GroupsFixture. The fixture supplies the server, the signed-in client, friend accounts
 * and navigation, and each test pushes a fresh form. Tests drive the form's type and member
 * switches, its name and description fields and its right bar button. Some also call the form's
 * chooser callback, viewControllerDidFinishSelectedSources, directly with a list of usernames
 * instead of going through the chooser. They then check the group the server recorded, the
 * invitations peers received, alerts, toasts and which controller is on top, calling
 * GroupsFixture::settle between the actions and the checks.
 */
#include "contacts/ContactSelectionViewController.h"
#include "contacts/CreateGroupViewController.h"
#include "core/EMTextView.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "tests/contacts/GroupsFixture.h"
#include "tests/support/UiProbe.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {
} // namespace

// The create-group form against the embedded messaging service.
class TestCreateGroup : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupsFixture> fx;

    // Pushes a new form through the fixture and returns it so a test can reach its controls.
    CreateGroupViewController *openForm()
    {
        auto *form = new CreateGroupViewController;
        fx->push(form);
        return form;
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }
    void init() { fx = std::make_unique<GroupsFixture>(); }
    void cleanup() { fx.reset(); }

    void style_data()
    {
        // Each character of steps is one tap, taken in order.
        QTest::addColumn<QString>("steps"); // t: type switch, m: member switch
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("typeLabel");
        QTest::addColumn<QString>("memberTitle");
        QTest::addColumn<QString>("memberLabel");
        // Style numbers by row: private without invites 0, private with invites 1, public needing
        // approval 2, public and open 3.
        QTest::newRow("untouched") << "" << 0 << "group.create.private" << "group.create.occupantPermissions"
                                   << "group.create.unallowedOccupantInvite";
        QTest::newRow("members invite") << "m" << 1 << "group.create.private" << "group.create.occupantPermissions"
                                        << "group.create.allowedOccupantInvite";
        QTest::newRow("public") << "t" << 2 << "group.create.public" << "group.create.occupantJoinPermissions"
                                << "group.create.needApply";
        QTest::newRow("public, open") << "tm" << 3 << "group.create.public" << "group.create.occupantJoinPermissions"
                                      << "group.create.open";
        QTest::newRow("member first, then type") << "mt" << 2 << "group.create.public"
                                                 << "group.create.occupantJoinPermissions" << "group.create.needApply";
        // "tmtt" runs public (2), then open (3), then back to private with the member switch reset
        // (0), then public again, which gives 2 and not 3.
        QTest::newRow("type on, member on, type off, type on") << "tmtt" << 2 << "group.create.public"
                                                               << "group.create.occupantJoinPermissions"
                                                               << "group.create.needApply";
        QTest::newRow("back to private") << "tmt" << 0 << "group.create.private" << "group.create.occupantPermissions"
                                         << "group.create.unallowedOccupantInvite";
    }

    // The type switch always resets the member switch; the style sent follows both.
    void style()
    {
        QFETCH(QString, steps);
        QFETCH(int, style);
        QFETCH(QString, typeLabel);
        QFETCH(QString, memberTitle);
        QFETCH(QString, memberLabel);
        const QStringList friends = fx->friends(1);
        CreateGroupViewController *form = openForm();
        QCOMPARE(UiProbe::navigationTitle(), Localization::text("title.createGroup"));
        for (QChar step : steps)
            UiProbe::tap(step == u't' ? form->groupTypeSwitch() : form->groupMemberSwitch());
        QCOMPARE(int(form->groupStyle()), style);
        QCOMPARE(form->groupTypeLabel()->text(), Localization::text(typeLabel));
        QCOMPARE(form->groupMemberTitleLabel()->text(), Localization::text(memberTitle));
        QCOMPARE(form->groupMemberLabel()->text(), Localization::text(memberLabel));

        form->textField()->setText(QStringLiteral("周末牌局"));
        // Calling the chooser callback directly skips the chooser; a true return means creation
        // went ahead.
        QVERIFY(form->viewControllerDidFinishSelectedSources(nullptr, friends));
        GroupsFixture::settle();
        const QList<MessagingGroup> made = fx->server().groupsOf(GroupsFixture::kMember);
        QCOMPARE(made.size(), 1);
        QCOMPARE(int(made.first().style), style);
        // Each created group carries a limit of 200 users.
        QCOMPARE(made.first().maxUsers, 200);
    }

    void name_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("chooserOpens");
        // Only the empty name is refused; three spaces still open the chooser.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces") << "   " << true;
        QTest::newRow("a name") << "牌友" << true;
    }

    // Only an empty name is refused; a name of spaces goes as typed.
    void name()
    {
        QFETCH(QString, name);
        QFETCH(bool, chooserOpens);
        const QStringList friends = fx->friends(2);
        CreateGroupViewController *form = openForm();
        form->textField()->setText(name);
        form->textView()->setText(QStringLiteral("周末约牌"));
        // The right bar button checks the name: an empty name raises an alert and leaves the form
        // on top, while any other name pushes the chooser.
        UiProbe::tapBarItem(form->navigationItem()->rightBarButtonItem());
        GroupsFixture::settle();
        if (!chooserOpens) {
            QVERIFY(UiProbe::alert());
            QCOMPARE(UiProbe::alert()->title(), Localization::text("prompt"));
            QCOMPARE(UiProbe::alert()->message(), Localization::text("group.create.inputName"));
            QCOMPARE(fx->top(), form);
            return;
        }
        auto *chooser = qobject_cast<ContactSelectionViewController *>(fx->top());
        QVERIFY(chooser);
        for (const QString &friendName : friends)
            UiProbe::tapRow(chooser->tableView(), chooser->rowOfRecord(friendName));
        UiProbe::tap(chooser->doneButton());
        GroupsFixture::settle();
        QCOMPARE(UiProbe::toastText(), Localization::text("group.create.success"));
        QVERIFY(fx->top() != form && fx->top() != chooser);
        const MessagingGroup made = fx->server().groupsOf(GroupsFixture::kMember).value(0);
        QCOMPARE(made.subject, name);
        QCOMPARE(made.description, QStringLiteral("周末约牌"));
        // Occupants are the member first and then the friends in the order they were ticked.
        QCOMPARE(made.occupants, QStringList{GroupsFixture::kMember} + friends);
        // The invitees hear the welcome with the name as typed; the member's list gets the group.
        const QString welcome = Format::string(Localization::text("group.somebodyInvite"), GroupsFixture::kMember, name);
        for (const QString &friendName : friends) {
            const QList<QJsonObject> invitations = fx->peer(friendName).envelopes(QStringLiteral("groupInvitation"));
            QCOMPARE(invitations.size(), 1);
            QCOMPARE(invitations.first().value(QStringLiteral("message")).toString(), welcome);
        }
        QCOMPARE(fx->client()->groups().size(), 1);
    }

    void inviteeCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("nobody") << 0 << true;
        // The boundary lies between 199 invitees, who are accepted, and 200, who are refused.
        QTest::newRow("199") << 199 << true;
        QTest::newRow("200") << 200 << false;
    }

    void inviteeCount()
    {
        QFETCH(int, count);
        QFETCH(bool, accepted);
        CreateGroupViewController *form = openForm();
        form->textField()->setText(QStringLiteral("大群"));
        QStringList chosen;
        for (int i = 0; i < count; ++i)
            chosen << QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'));
        // When refused, the callback returns false, shows an alert titled with the maximum-count
        // text and creates nothing on the server.
        QCOMPARE(form->viewControllerDidFinishSelectedSources(nullptr, chosen), accepted);
        GroupsFixture::settle();
        if (!accepted) {
            QCOMPARE(UiProbe::alert() ? UiProbe::alert()->title() : QString(), Localization::text("group.maxUserCount"));
            QVERIFY(fx->server().groupsOf(GroupsFixture::kMember).isEmpty());
            return;
        }
        QCOMPARE(fx->server().groupsOf(GroupsFixture::kMember).size(), 1);
    }

    // A refused creation says so; the form keeps what was typed for another try.
    void failure()
    {
        const QStringList friends = fx->friends(1);
        CreateGroupViewController *form = openForm();
        form->textField()->setText(QStringLiteral("牌友"));
        // Makes the group public before the failure, so the form can be checked for keeping that
        // choice.
        UiProbe::tap(form->groupTypeSwitch());
        // Only the next createGroup call fails, with a network error.
        fx->server().failNext(QStringLiteral("createGroup"), {MessagingErrorCode::Network, QStringLiteral("offline")});
        QVERIFY(form->viewControllerDidFinishSelectedSources(nullptr, friends));
        GroupsFixture::settle();
        QCOMPARE(UiProbe::toastText(), Localization::text("group.create.fail"));
        QCOMPARE(fx->top(), form);
        QCOMPARE(form->textField()->text(), QStringLiteral("牌友"));
        QVERIFY(form->isPublic());
        // No waiting hint may be left on the form's view once the failure is handled.
        QVERIFY(UiProbe::waitingHints(form->view()).isEmpty());
    }

    // The description's hint is grey and a hint: the first tap clears it, and typing starts anew.
    void descriptionHint()
    {
        CreateGroupViewController *form = openForm();
        EMTextView *description = form->textView();
        // Before any input the description shows its placeholder, in the placeholder colour.
        QVERIFY(description->isShowingPlaceholder());
        QCOMPARE(description->displayedColor(), description->placeholderColor());
        UiProbe::tap(description);
        QVERIFY(description->hasFocus());
        QCOMPARE(description->toPlainText(), QString());
        // An input-method commit delivers the whole string at once, the way composed text arrives.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("周末约牌"));
        QCoreApplication::sendEvent(description, &typed);
        // Moving focus to the name field ends editing before the description's text is read.
        UiProbe::tap(form->textField());
        QCOMPARE(description->text(), QStringLiteral("周末约牌"));
    }

    // A line break in the description is not kept.
    void descriptionReturn()
    {
        CreateGroupViewController *form = openForm();
        form->textView()->setText(QStringLiteral("ab"));
        form->textView()->moveCursor(QTextCursor::End);
        // Both Return and Enter are tried, and neither may add a line break to "ab".
        QTest::keyClick(form->textView(), Qt::Key_Return);
        QTest::keyClick(form->textView(), Qt::Key_Enter);
        QCOMPARE(form->textView()->text(), QStringLiteral("ab"));
    }
};

QTEST_MAIN(TestCreateGroup)
#include "tst_contacts_creategroup.moc"
