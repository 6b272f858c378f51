/*
 * Exercises the profile page's field editors against the test server and a hand-driven clock. Each
 * case pushes the profile page, taps a row to open an editor, fills and submits it, then checks
 * several results. These are the notice shown, the modify-info requests the server recorded, the
 * stored user record and the profile row. Request counts prove that a failed check sent nothing.
 * The close after success runs on the environment's clock, so advancing it by hand decides exactly
 * when the editor is popped.
 */
#include "core/AppConfig.h"
#include "core/EMTextView.h"
#include "core/MenuRow.h"
#include "core/NoticeHUD.h"
#include "member/My_LikeController.h"
#include "member/My_SignController.h"
#include "member/My_UserInfoController.h"
#include "member/My_updNickNameController.h"
#include "member/My_updPWDController.h"
#include "platform/net/PasswordHash.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/member/MemberFixture.h"
#include "tests/support/UiProbe.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace MemberFixture;

// The nickname and password editors: their checks, the one request they send, the report to
// the profile page and the close one second after success.
class TestFieldEditors : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // A QPointer, so it reads null rather than dangling once the page object is destroyed;
    // comparisons with top() go through data().
    QPointer<My_UserInfoController> profile;

    // Counts every modify-info request the server has recorded; zero shows that nothing was sent.
    int changes() const { return int(env->server().requests(kModifyInfo).size()); }
    // Payload of the most recent modify-info request, read as a map from field name to value.
    QVariantMap lastChange() const { return env->server().lastRequest(kModifyInfo).v.toMap(); }
    ViewController *top() const { return env->navigation()->topViewController(); }

    // Taps a profile row and returns the editor now on top. Q_ASSERT is used instead of QVERIFY
    // because QVERIFY's early return only works in a function returning void.
    template <typename Editor>
    Editor *openEditor(int row)
    {
        UiProbe::tap(profile->tableView()->row(row));
        auto *editor = qobject_cast<Editor *>(top());
        Q_ASSERT(editor);
        return editor;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // Signing in first makes the editors start from the fixture member's stored values, which
        // the cases compare against.
        signIn();
        profile = new My_UserInfoController;
        env->navigation()->pushViewController(profile, false);
    }

    void cleanup() { env.reset(); }

    void nickname_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        // Only a truly empty nickname is refused; whitespace and the unchanged name both reach the
        // server.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks pass") << QStringLiteral("   ") << true;
        QTest::newRow("unchanged is sent") << QStringLiteral("老王") << true;
        QTest::newRow("new") << QStringLiteral("牌神") << true;
    }
    void nickname()
    {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        // The server is primed to accept before the editor opens, so the request sent on submit
        // gets a success reply.
        acceptChanges(env->server());
        auto *editor = openEditor<My_updNickNameController>(My_UserInfoController::NicknameRow);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("修改昵称"));
        QCOMPARE(editor->nickname()->text(), QStringLiteral("老王"));
        QCOMPARE(editor->nickname()->placeholderText(), QStringLiteral("请输入昵称"));
        editor->nickname()->setText(typed);
        // Submitting is done through the right bar button.
        UiProbe::tapBarItem(editor->navigationItem()->rightBarButtonItem());
        if (!sent) {
            QCOMPARE(UiProbe::noticeText(), QStringLiteral("请输入昵称"));
            QCOMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
            // The short wait gives an asynchronous request time to be recorded, so the zero count
            // means none was sent.
            QTest::qWait(50);
            QCOMPARE(changes(), 0);
            return;
        }
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("昵称修改成功"));
        // The request carries the typed value under memberName, together with the member id.
        QCOMPARE(lastChange(), (QVariantMap{{"memberName", typed}, {"memberId", kMemberId}}));
        // Success updates both the stored user record and the detail text of the profile's
        // nickname row.
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("memberName")).toString(), typed);
        QCOMPARE(profile->tableView()->row(My_UserInfoController::NicknameRow)->detail(), typed);
        // Closes one second later, on the app's clock.
        env->clock().advance(999);
        // At 999 ms the editor is still on top; the final millisecond pops it.
        QCOMPARE(top(), editor);
        env->clock().advance(1);
        QCOMPARE(top(), profile.data());
    }

    void aRefusalKeepsThePage()
    {
        // The reply carries a status of 300 and a message of its own. The server's message becomes
        // the notice, and nothing local changes.
        env->server().reply(kModifyInfo, answer(QStringLiteral("300"), {}, QStringLiteral("昵称已被使用")));
        auto *editor = openEditor<My_updNickNameController>(My_UserInfoController::NicknameRow);
        editor->nickname()->setText(QStringLiteral("牌神"));
        editor->completeMethod();
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("昵称已被使用"));
        // Even well past the one-second close, the editor stays on top and keeps the typed text.
        env->clock().advance(2000);
        QCOMPARE(top(), editor);
        QCOMPARE(editor->nickname()->text(), QStringLiteral("牌神"));
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("memberName")).toString(), QStringLiteral("老王"));
    }

    void quickRepeatedTapsSendOnce()
    {
        env->server().reply(kModifyInfo, answer(QStringLiteral("200")), 200, 200);
        auto *editor = openEditor<My_updNickNameController>(My_UserInfoController::NicknameRow);
        // Two submits in a row, before any reply is handled, must still produce a single request.
        editor->completeMethod();
        editor->completeMethod();
        QTRY_COMPARE(changes(), 1);
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("昵称修改成功"));
        // The count is checked again after the success notice, so a late second request would
        // still be caught.
        QCOMPARE(changes(), 1);
    }

    void password_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("error");
        const QString six = QStringLiteral("abcdef");
        // Each failing row breaks exactly one rule, so the expected notice names that rule.
        // Lengths 5 and 19 bracket the accepted range of 6 to 18, and reusing the old password is
        // accepted.
        QTest::newRow("no old") << QString() << six << six << QStringLiteral("请输入旧密码");
        QTest::newRow("wrong old") << QStringLiteral("654321") << six << six << QStringLiteral("旧密码错误");
        QTest::newRow("5") << kPassword << QStringLiteral("abcde") << QStringLiteral("abcde") << QStringLiteral("请输入6-18位新密码");
        QTest::newRow("6") << kPassword << six << six << QString();
        QTest::newRow("18") << kPassword << QString(18, 'x') << QString(18, 'x') << QString();
        QTest::newRow("19") << kPassword << QString(19, 'x') << QString(19, 'x') << QStringLiteral("请输入6-18位新密码");
        QTest::newRow("mismatch") << kPassword << six << QStringLiteral("abcdeg") << QStringLiteral("两次密码不一致");
        QTest::newRow("same as old") << kPassword << kPassword << kPassword << QString();
    }
    void password()
    {
        QFETCH(QString, old);
        QFETCH(QString, next);
        QFETCH(QString, again);
        QFETCH(QString, error);
        acceptChanges(env->server());
        auto *editor = openEditor<My_updPWDController>(My_UserInfoController::PasswordRow);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("重置密码"));
        editor->oldpassword()->setText(old);
        editor->password()->setText(next);
        editor->newpassword()->setText(again);
        // The password editor submits through its own button rather than a bar item.
        UiProbe::tap(editor->submitButton());
        if (!error.isEmpty()) {
            QCOMPARE(UiProbe::noticeText(), error);
            QTest::qWait(50);
            QCOMPARE(changes(), 0);
            return;
        }
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("密码修改成功"));
        // Only the new password leaves the phone; the record keeps its hash.
        QCOMPARE(lastChange(), (QVariantMap{{"passWord", next}, {"memberId", kMemberId}}));
        const QString stored = AppConfig::getUserInfoByKey(QStringLiteral("passWord")).toString();
        // The stored value is a hash that matches the new password, not the plain text.
        QVERIFY(PasswordHash::isHash(stored));
        QVERIFY(PasswordHash::matches(stored, next));
        // The password editor also closes one second after success, returning to the profile.
        env->clock().advance(1000);
        QCOMPARE(top(), profile.data());
        // The notice stands over the profile's middle rows until it has gone.
        env->clock().advance(NoticeHUD::selfHideDelay(QStringLiteral("密码修改成功")));
        QVERIFY(!UiProbe::noticeShown());
        // The next change checks against the new password.
        auto *second = openEditor<My_updPWDController>(My_UserInfoController::PasswordRow);
        // The fresh editor's old-password reference is the stored hash, and it matches the new
        // password.
        QVERIFY(PasswordHash::matches(second->oldPwd(), next));
    }

    void textEditors_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("start");
        // Both rows open the shared text-field editor. Key is the request field, and start is the
        // value the fixture record begins with.
        QTest::newRow("signature") << int(My_UserInfoController::SignatureRow) << "个性签名" << "请输入个性签名" << "signed"
                                   << "以牌会友";
        QTest::newRow("card types") << int(My_UserInfoController::LikeRow) << "喜好牌类" << "请输入喜好牌类" << "playIds"
                                    << "'1','2'";
    }
    void textEditors()
    {
        QFETCH(int, row);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        QFETCH(QString, key);
        QFETCH(QString, start);
        acceptChanges(env->server());
        auto *editor = openEditor<My_TextFieldEditor>(row);
        QCOMPARE(UiProbe::navigationTitle(), title);
        EMTextView *tv = editor->tv();
        // Editing begins and ends with the focus, which only an active window hands out.
        env->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
        QCOMPARE(tv->text(), start);
        // Emptied and ended: the hint is back and only prompts.
        tv->setFocus();
        tv->selectAll();
        // Selecting all and pressing backspace empties the view through real key input.
        QTest::keyClick(tv, Qt::Key_Backspace);
        // Ending the edit on empty text brings the placeholder back. Submitting while the
        // placeholder shows counts as no input and only prompts.
        editor->endEditing();
        QVERIFY(tv->isShowingPlaceholder());
        editor->completeMethod();
        QCOMPARE(UiProbe::noticeText(), hint);
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("prompt"));
        QTest::qWait(50);
        QCOMPARE(changes(), 0);
        // Emptied while still editing: an empty value is sent.
        tv->setFocus();
        // Focus hides the placeholder, so the same empty text now counts as a value and is sent.
        QVERIFY(!tv->isShowingPlaceholder());
        editor->completeMethod();
        QTRY_COMPARE(changes(), 1);
        QCOMPARE(lastChange(), (QVariantMap{{key, ""}, {"memberId", kMemberId}}));
        // Shown once the prompt before it has been read.
        env->clock().advance(NoticeHUD::selfHideDelay(hint));
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("修改成功"));
        // The profile row's detail is now empty, matching the empty value sent.
        QCOMPARE(profile->tableView()->row(row)->detail(), QString());
        env->clock().advance(1000);
        QCOMPARE(top(), profile.data());
    }

    void backLeavesWithoutSending()
    {
        auto *editor = openEditor<My_updNickNameController>(My_UserInfoController::NicknameRow);
        editor->nickname()->setText(QStringLiteral("牌神"));
        // The left bar item pops straight back to the profile without submitting.
        UiProbe::tapBarItem(editor->navigationItem()->leftBarButtonItem());
        QCOMPARE(top(), profile.data());
        QTest::qWait(50);
        QCOMPARE(changes(), 0);
    }
};

// Generates main(), which runs each private slot with init and cleanup around it.
QTEST_MAIN(TestFieldEditors)
#include "tst_fieldeditors.moc"
