/*
 * Drives the cooperation menu through the app's navigation stack, building a fresh test
 * environment for each case. Every case pushes the My tab and taps its seventh row to reach the
 * menu, then taps menu rows and inspects whichever controller lands on top. The data-driven cases
 * pair a row index with either the expected controller class name and title, or an agreement page
 * path resolved against the test server's base URL. Before each case, init signs a member in and
 * installs a fake position source; cleanup then drops the whole environment.
 */
#include "core/MapWebView.h"
#include "member/Coop_ActivityApplyController.h"
#include "member/Coop_AgentController.h"
#include "member/Coop_ApplyAgreementController.h"
#include "member/Coop_ApplyTeacherController.h"
#include "member/Coop_BrandPavilionController.h"
#include "member/CooperationController.h"
#include "member/MyController.h"
#include "platform/kits/FakePositionSource.h"
#include "platform/ui/NavigationController.h"
#include "tests/member/MemberFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QPushButton>

// The cooperation menu: from the My tab, each row to its form, the spacers inert; and the
// pages the forms open: their agreements and the map point picker.
class TestCoopMenu : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    // Pushes a new My tab without animation so it is on top at once, then taps row 6, the seventh
    // row. It returns the top controller cast to the menu type; the cast yields null if that tap
    // opened something else.
    CooperationController *openMenu()
    {
        auto *tab = new MyController;
        env->navigation()->pushViewController(tab, false);
        UiProbe::tap(tab->tableView()->row(6));
        return qobject_cast<CooperationController *>(env->navigation()->topViewController());
    }

private Q_SLOTS:
    void init()
    {
        // The environment is built before signing in, so the sign-in and the fake position source
        // apply to this case's environment.
        env = std::make_unique<TestEnvironment>();
        MemberFixture::signIn();
        FakePositionSource::install();
    }

    void cleanup() { env.reset(); }

    void menuRows()
    {
        CooperationController *menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("合作申请"));
        // The empty first and last entries are the spacer rows, and their image entries are empty
        // as well.
        QCOMPARE(menu->dataSource(), (QStringList{"", "名师申请", "牌馆入驻", "活动申请", "区域代理", ""}));
        QCOMPARE(menu->dataSourceImg(), (QStringList{"", "dian_zi", "dian_zi", "dian_yello", "dian_green", ""}));
        // Spacer rows are 5 high and the four form rows 50, one height for each of the six
        // data-source entries.
        const QList<int> heights{5, 50, 50, 50, 50, 5};
        for (int row = 0; row < heights.size(); ++row)
            QCOMPARE(menu->tableView()->row(row)->height(), heights.at(row));
    }

    void rowOpensItsForm_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("title");
        // An empty screen name marks a spacer row: tapping it must leave the menu itself on top.
        QTest::newRow("spacer above") << 0 << QString() << QString();
        QTest::newRow("teacher") << 1 << QStringLiteral("Coop_ApplyTeacherController") << QStringLiteral("名师申请");
        QTest::newRow("hall") << 2 << QStringLiteral("Coop_BrandPavilionController") << QStringLiteral("牌馆入驻");
        QTest::newRow("activity") << 3 << QStringLiteral("Coop_ActivityApplyController") << QStringLiteral("活动申请");
        // The agent form's title differs from the label its row shows in the menu.
        QTest::newRow("agent") << 4 << QStringLiteral("Coop_AgentController") << QStringLiteral("代理申请");
        QTest::newRow("spacer below") << 5 << QString() << QString();
    }
    void rowOpensItsForm()
    {
        QFETCH(int, row);
        QFETCH(QString, screen);
        QFETCH(QString, title);
        CooperationController *menu = openMenu();
        UiProbe::tap(menu->tableView()->row(row));
        ViewController *top = env->navigation()->topViewController();
        if (screen.isEmpty()) {
            QCOMPARE(top, menu);
            return;
        }
        // The check matches on the meta-object class name, so a single string column can name each
        // expected controller type.
        QCOMPARE(QString::fromLatin1(top->metaObject()->className()), screen);
        QCOMPARE(UiProbe::navigationTitle(), title);
    }

    void agreementLinks_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("page");
        // The page column is a path appended to the test server's base URL. The agent row is
        // absent here because its form has no agreement.
        QTest::newRow("teacher") << 1 << QStringLiteral("名师申请服务协议") << QStringLiteral("fwxy/teacher.jsp");
        QTest::newRow("hall") << 2 << QStringLiteral("牌馆入驻服务协议") << QStringLiteral("fwxy/brand.jsp");
        QTest::newRow("activity") << 3 << QStringLiteral("活动申请服务协议") << QStringLiteral("fwxy/protocol.jsp");
    }
    void agreementLinks()
    {
        QFETCH(int, row);
        QFETCH(QString, title);
        QFETCH(QString, page);
        UiProbe::tap(openMenu()->tableView()->row(row));
        // All three forms cast to the shared Coop_ApplyForm type, which exposes the agreement
        // link.
        auto *form = qobject_cast<Coop_ApplyForm *>(env->navigation()->topViewController());
        QVERIFY(form);
        QVERIFY(form->agreementLink());
        UiProbe::tap(form->agreementLink());
        auto *agreement = qobject_cast<Coop_ApplyAgreementController *>(env->navigation()->topViewController());
        QVERIFY(agreement);
        QCOMPARE(agreement->webViewTitle(), title);
        QCOMPARE(agreement->webViewURL(), env->server().baseUrl() + page);
        QCOMPARE(UiProbe::navigationTitle(), title);
        // Back on the form, still filled as it was.
        env->navigation()->popViewControllerAnimated(false);
        // Popping without animation must bring back the same form object, not a rebuilt one.
        QCOMPARE(env->navigation()->topViewController(), form);
    }

    void agentHasNoAgreement()
    {
        UiProbe::tap(openMenu()->tableView()->row(4));
        auto *form = qobject_cast<Coop_AgentController *>(env->navigation()->topViewController());
        QVERIFY(form);
        // The agent form has neither the link nor its checkbox, so both accessors return null.
        QVERIFY(!form->agreementLink());
        QVERIFY(!form->agreementBox());
    }

    void hallMapButtonOpensThePicker()
    {
        UiProbe::tap(openMenu()->tableView()->row(2));
        auto *form = qobject_cast<Coop_BrandPavilionController *>(env->navigation()->topViewController());
        QVERIFY(form);
        // The address button is looked up by object name inside the form's content view.
        auto *button = form->contentView()->findChild<QPushButton *>(QStringLiteral("addrButton"));
        QVERIFY(button);
        UiProbe::tap(button);
        auto *map = qobject_cast<MapWebView *>(env->navigation()->topViewController());
        QVERIFY(map);
        // The picker's delegate must be this form. The form is static_cast to the delegate
        // interface so the pointers compare at the same base subobject.
        QCOMPARE(map->mapWebViewDelegate(), static_cast<MapWebViewControllerDelegate *>(form));
    }
};

// Generates main(), which runs every private slot as a test, with init and cleanup around each one
// and every _data row run separately.
QTEST_MAIN(TestCoopMenu)
#include "tst_coopmenu.moc"
