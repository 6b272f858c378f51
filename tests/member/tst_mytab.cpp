/*
 * Exercises MyController against the fake member lookup. Before each test, init signs in through
 * MemberFixture, serves the stored record as a 200 answer, and pushes the tab, whose appearance
 * sends one fetch. Tests then swap the answer with script(), call getUserInfo by hand, and compare
 * the header label, the stored user record in AppConfig, and the screen each tapped row opens.
 * Because script() clears the server, fetches() counts again from zero after it.
 */
#include "core/AppConfig.h"
#include "core/MenuRow.h"
#include "core/PlaceholderController.h"
#include "member/MyController.h"
#include "member/My_ActivityController.h"
#include "member/My_FocusController.h"
#include "member/My_SettingController.h"
#include "member/My_UserInfoController.h"
#include "orders/OrdersScreens.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/Window.h"
#include "tests/member/MemberFixture.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QTest>

using namespace MemberFixture;

// The "我的" tab: its refresh on every appearance, what each answer does to the header and the
// stored record, and where its rows lead.
class TestMyTab : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // QPointer turns null if the tab is destroyed, so later access cannot reach a dangling
    // pointer.
    QPointer<MyController> tab;

    // Lookup requests recorded since the server was last cleared.
    int fetches() const { return int(env->server().requests(kMemberByLoginName).size()); }
    // From now on the refresh gets this answer; the requests so far are forgotten.
    void script(const QByteArray &body, int status = 200, int delayMs = 0)
    {
        // For example, after the init fetch, calling script() and then getUserInfo() makes
        // fetches() return 1, not 2.
        env->server().clear();
        env->server().reply(kMemberByLoginName, body, status, delayMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        OrdersScreens::registerMakers();
    }
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // signIn stores the fixture record before the tab is built, so the first refresh asks for
        // kLoginName.
        signIn();
        // The first answer repeats the stored record, so the header starts with the stored
        // nickname the tests wait for.
        env->server().reply(kMemberByLoginName, answer(QStringLiteral("200"), storedRecord()));
        tab = new MyController;
        env->navigation()->pushViewController(tab, false);
    }

    void cleanup() { env.reset(); }

    void oneRequestPerAppearance()
    {
        // The first appearance sends exactly one request, whose body holds only the login name.
        QTRY_COMPARE(fetches(), 1);
        QCOMPARE(env->server().lastRequest(kMemberByLoginName).v, QVariant(QVariantMap{{"loginName", kLoginName}}));
        QCOMPARE(UiProbe::waitingHints(tab->view()), QStringList());

        // Row 8 opens settings; popping back makes the tab appear again and fetch a second time,
        // and the 50 ms wait shows no third fetch follows.
        UiProbe::tap(tab->tableView()->row(8));
        QVERIFY(qobject_cast<My_SettingController *>(env->navigation()->topViewController()));
        env->navigation()->popViewControllerAnimated(false);
        QTRY_COMPARE(fetches(), 2);
        QTest::qWait(50);
        QCOMPARE(fetches(), 2);
    }

    // Only the "200" row changes the nickname. Every failure (another code, non-JSON, HTTP 500,
    // unparsable or non-object data) keeps the stored name. Only the other-code row raises its
    // info as a prompt. The 200 row drops "signed" to show the stored record keeps keys the answer
    // lacks.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prompt");
        QVariantMap fresh = storedRecord();
        fresh.insert(QStringLiteral("memberName"), QStringLiteral("新名字"));
        fresh.remove(QStringLiteral("signed"));
        QTest::newRow("200") << answer(QStringLiteral("200"), fresh) << 200 << QStringLiteral("新名字") << QString();
        QTest::newRow("other code") << answer(QStringLiteral("300"), {}, QStringLiteral("会员不存在")) << 200
                                    << QStringLiteral("老王") << QStringLiteral("会员不存在");
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << QStringLiteral("老王") << QString();
        QTest::newRow("transport") << QByteArray("{}") << 500 << QStringLiteral("老王") << QString();
        QTest::newRow("bad data") << QByteArray("{\"code\":\"200\",\"info\":\"\",\"data\":\"{oops\"}") << 200
                                  << QStringLiteral("老王") << QString();
        QTest::newRow("data not an object") << QByteArray(R"({"code":"200","info":"","data":"[1,2]"})") << 200
                                            << QStringLiteral("老王") << QString();
    }
    void answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, name);
        QFETCH(QString, prompt);
        // The init fetch and its name must land first, so that answer cannot arrive after the
        // scripted one.
        QTRY_COMPARE(fetches(), 1);
        QTRY_COMPARE(tab->headName()->text(), QStringLiteral("老王"));
        script(body, status);
        tab->getUserInfo();
        // script() cleared the log, so a count of 1 means the manual call's request reached the
        // server.
        QTRY_COMPARE(fetches(), 1);
        if (!prompt.isEmpty()) {
            QTRY_COMPARE(UiProbe::noticeText(), prompt);
            QCOMPARE(UiProbe::noticeImage(), QStringLiteral("prompt"));
        } else {
            // With no prompt expected, the 100 ms pause gives a wrongly raised notice time to show
            // before checking that none is shown.
            QTest::qWait(100);
            QVERIFY(!UiProbe::noticeShown());
        }
        QTRY_COMPARE(tab->headName()->text(), name);
        // Keys the answer lacks survive in the stored record.
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("signed")).toString(), QStringLiteral("以牌会友"));
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("memberName")).toString(), name);
        // The tab's own copy is the answer alone: on the 200 row it lacks "signed", even though
        // the stored record kept it.
        if (QTest::currentDataTag() == QLatin1String("200"))
            QVERIFY(!tab->userInfo().contains(QStringLiteral("signed")));
    }

    void headerIsRefilledAtEveryReload()
    {
        QTRY_COMPARE(tab->headName()->text(), QStringLiteral("老王"));
        QVariantMap fresh = storedRecord();
        fresh.insert(QStringLiteral("memberName"), QStringLiteral("小李"));
        fresh.insert(QStringLiteral("head"), QStringLiteral("upload/head/li.png"));
        script(answer(QStringLiteral("200"), fresh));
        tab->getUserInfo();
        QTRY_COMPARE(tab->headName()->text(), QStringLiteral("小李"));
        // The new head path is resolved against the server's base URL for the avatar.
        QCOMPARE(RemoteImageCache::imageURL(tab->headImage()).toString(),
                 env->server().baseUrl() + QStringLiteral("upload/head/li.png"));
    }

    void noNicknameShowsNothing()
    {
        QVariantMap nameless = storedRecord();
        nameless.remove(QStringLiteral("memberName"));
        QTRY_COMPARE(fetches(), 1);
        script(answer(QStringLiteral("200"), nameless));
        tab->getUserInfo();
        QTRY_COMPARE(fetches(), 1);
        // A record without memberName clears the header to an empty string instead of keeping the
        // old name.
        QTRY_COMPARE(tab->headName()->text(), QString());
    }

    void aLateAnswerForAnotherMemberIsDropped()
    {
        QTRY_COMPARE(fetches(), 1);
        QVariantMap fresh = storedRecord();
        fresh.insert(QStringLiteral("memberName"), QStringLiteral("旧会员"));
        // The answer is held back 300 ms, and the other member signs in before it lands.
        script(answer(QStringLiteral("200"), fresh), 200, 300);
        tab->getUserInfo();
        // Meanwhile another member signs in.
        QVariantMap other = storedRecord();
        other.insert(QStringLiteral("loginName"), QStringLiteral("13900000000"));
        other.insert(QStringLiteral("memberName"), QStringLiteral("新会员"));
        signIn(other);
        QTRY_COMPARE(fetches(), 1);
        // By 500 ms the late answer has arrived, yet the stored name and login are still the new
        // member's, so the answer for the old login was discarded, not merged.
        QTest::qWait(500);
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("memberName")).toString(), QStringLiteral("新会员"));
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("loginName")).toString(), QStringLiteral("13900000000"));
    }

    // A nickname longer than the header's room ends in "…" on its one line, as the profile
    // page's row shows it, instead of being cut mid-character at the edge.
    void longNicknameEndsInEllipsis()
    {
        QVariantMap fresh = storedRecord();
        const QString name = QStringLiteral("周末常打掼蛋的老王和他的牌友们一起来玩");
        fresh.insert(QStringLiteral("memberName"), name);
        script(answer(QStringLiteral("200"), fresh));
        tab->getUserInfo();
        QTRY_COMPARE(tab->headName()->text(), name);
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("my-tab-long-nickname"));
        // As drawn: the name's start, then "…" at the end of the line.
        const auto *shown = dynamic_cast<ElidingLabel *>(tab->headName());
        QVERIFY(shown);
        QVERIFY(shown->shownText().endsWith(QStringLiteral("…")));
        QVERIFY(shown->shownText().startsWith(QStringLiteral("周末常打")));
    }

    // Rows 0, 2, 7 and 9 are gaps that open nothing; for the others the expected name is compared
    // with either a PlaceholderController's screen() or the top controller's class name.
    void rowsOpenTheirPages_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("opened");
        QTest::newRow("gap 0") << 0 << QString();
        QTest::newRow("header") << 1 << QStringLiteral("My_UserInfoController");
        QTest::newRow("gap 2") << 2 << QString();
        QTest::newRow("follows") << 3 << QStringLiteral("My_FocusController");
        QTest::newRow("events") << 4 << QStringLiteral("My_ActivityController");
        QTest::newRow("orders") << 5 << QStringLiteral("My_OrderController");
        QTest::newRow("cooperation") << 6 << QStringLiteral("CooperationController");
        QTest::newRow("gap 7") << 7 << QString();
        QTest::newRow("settings") << 8 << QStringLiteral("My_SettingController");
        QTest::newRow("gap 9") << 9 << QString();
    }
    void rowsOpenTheirPages()
    {
        QFETCH(int, row);
        QFETCH(QString, opened);
        MenuRow *cell = tab->tableView()->row(row);
        // A row opens a page exactly when it is not a gap.
        QCOMPARE(cell->isGap(), opened.isEmpty());
        UiProbe::tap(cell);
        ViewController *top = env->navigation()->topViewController();
        if (opened.isEmpty()) {
            QCOMPARE(top, tab.data());
            return;
        }
        if (auto *placeholder = qobject_cast<PlaceholderController *>(top))
            QCOMPARE(placeholder->screen(), opened);
        else
            QCOMPARE(QString::fromLatin1(top->metaObject()->className()), opened);
    }
};

// QTEST_MAIN runs rowsOpenTheirPages once per row, each time with a freshly pushed tab from init.
QTEST_MAIN(TestMyTab)
#include "tst_mytab.moc"
