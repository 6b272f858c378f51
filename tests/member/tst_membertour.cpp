/*
 * Renders member-centre screens against a fake server filled with the sample files, handing the
 * window to the screen check under a name built from the data row. Each tour row is a Show
 * callable that pushes one screen onto a fresh navigation controller and waits until its remote
 * content (names, avatars, page titles, filled forms) has arrived. It returns false if a wait
 * times out. Both tour and cooperationWalk build their own TestEnvironment, point tourEnvironment
 * at it, advance its clock, serve the samples and sign in the sample member before pushing
 * anything. cooperationWalk walks instead from the tab to a submitted hall form and checks the
 * fields sent.
 */
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/DatePopup.h"
#include "member/Coop_ActivityApplyController.h"
#include "member/Coop_AgentController.h"
#include "member/Coop_ApplyTeacherController.h"
#include "member/Coop_BrandPavilionController.h"
#include "member/CooperationController.h"
#include "member/FeedbackController.h"
#include "member/MyController.h"
#include "member/My_FocusController.h"
#include "member/My_QrCodeController.h"
#include "member/My_SettingController.h"
#include "member/My_UserInfoController.h"
#include "member/My_updNickNameController.h"
#include "member/My_updPWDController.h"
#include "member/My_updPhoneController.h"
#include "member/Set_AboutController.h"
#include "orders/OrdersScreens.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/Window.h"
#include "tests/home/WebPageProbe.h"
#include "tests/member/CoopFormFiller.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QLabel>
#include <QScrollArea>

#include <functional>

namespace {
// The sample server's answer for the sample member's own number.
QByteArray sampleMemberAnswer()
{
    // Picks the entry keyed by the sample login number under "answers" and re-serialises it
    // compactly; a missing key yields an empty object, written as "{}".
    const QJsonObject byNumber = QJsonDocument::fromJson(TestPaths::sampleFile(QStringLiteral("shop/member/memberByLoginName.ajax.json"))).object();
    const QJsonObject answer = byNumber.value(QStringLiteral("answers")).toObject().value(QStringLiteral("13800000000")).toObject();
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The sample server's member answers, list pages and pictures, from the fake app server.
void serveSamples(FakeAppServer &server)
{
    server.reply(QStringLiteral("shop/member/memberByLoginName.ajax"), sampleMemberAnswer());
    server.reply(QStringLiteral("shop/member/modifyInfo.ajax"), TestPaths::sampleFile(QStringLiteral("shop/member/modifyInfo.ajax.json")));
    // The three list pages are served as HTML under their own paths, so web-backed screens load
    // the sample pages.
    for (const QString &page : {QStringLiteral("shop/teacher/index.html"), QStringLiteral("shop/brand/index.html"),
                                QStringLiteral("shop/activity/index.html")})
        server.reply(page, TestPaths::sampleFile(page), 200, 0, "text/html; charset=utf-8");
    // These answers sit on disk with a ".json" suffix but are requested without it.
    for (const QString &answer : {QStringLiteral("shop/teacher/getskills.ajax"), QStringLiteral("shop/brand/getBrandType.html"),
                                  QStringLiteral("shop/brand/findBrandService.ajax")})
        server.reply(answer, TestPaths::sampleFile(answer + QStringLiteral(".json")));
    // Area lookups get an empty list, whose data is itself a JSON string holding "[]".
    server.reply(QStringLiteral("shop/area.ajax"), R"({"code":"200","info":"","data":"[]"})");
    // Every file in the sample upload folder is served under "upload/" as JPEG, whatever its
    // extension.
    for (const QString &name : QDir(TestPaths::sampleRoot() + QStringLiteral("/upload")).entryList(QDir::Files))
        server.reply(QStringLiteral("upload/") + name, TestPaths::sampleFile(QStringLiteral("upload/") + name), 200, 0, "image/jpeg");
}

// The sample member as the login stores it.
void signInSampleMember()
{
    // The answer's "data" is itself a JSON string, so it is parsed twice: once for the envelope,
    // then for the member record. The record gets a fixed password before saving, replacing any
    // value it already held.
    const QVariantMap answer = AppConfig::dictionaryWithJsonString(QString::fromUtf8(sampleMemberAnswer())).toMap();
    QVariantMap record = AppConfig::dictionaryWithJsonString(answer.value(QStringLiteral("data"))).toMap();
    record.insert(QStringLiteral("passWord"), QStringLiteral("123456"));
    AppConfig::saveUserInfo(record);
}

// All tour waits share the web page load timeout and return false on timeout instead of failing,
// so a Show can pass the failure up.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, WebPageProbe::kLoadMs);
}

bool avatarIn(QLabel *view)
{
    // The avatar counts as shown once the shared cache holds a decoded in-memory image for the URL
    // the label was given.
    return waitFor([view] { return !RemoteImageCache::shared()->memoryImage(RemoteImageCache::imageURL(view)).isNull(); });
}

// Pushes without animation and returns the same pointer with its own type, so a row can keep
// working on the screen it just pushed.
template <typename T>
T *push(NavigationController *navigation, T *screen)
{
    navigation->pushViewController(screen, false);
    return screen;
}

// The environment of the tour row being shown.
TestEnvironment *tourEnvironment = nullptr;

// Needs tourEnvironment to be set first by tour or cooperationWalk, since it is null until then.
// Passes only if filling succeeds and no waiting hints remain on the form.
bool filled(NavigationController *navigation, Coop_ApplyForm *form)
{
    push(navigation, form);
    return CoopFormFiller::fill(*tourEnvironment, form) && UiProbe::waitingHints(form->view()).isEmpty();
}
} // namespace

// The member centre's screens rendered to PNG under the build's test output, from the sample
// server's own answers, pages and pictures.
class TestMemberTour : public QObject {
    Q_OBJECT

    using Show = std::function<bool(NavigationController *navigation)>;

    // The cooperation menu, the four forms filled, the date pop-up, the services grid.
    static void addCooperationRows()
    {
        // Each row ends with the navigation title expected once the screen is up; the date-popup
        // and services-grid rows use their form's title, since the pop-up and grid sit on that
        // form.
        QTest::newRow("cooperation") << Show([](NavigationController *navigation) {
            push(navigation, new CooperationController);
            return true;
        }) << QStringLiteral("合作申请");
        QTest::newRow("agent-form") << Show([](NavigationController *navigation) {
            return filled(navigation, new Coop_AgentController);
        }) << QStringLiteral("代理申请");
        QTest::newRow("activity-form") << Show([](NavigationController *navigation) {
            return filled(navigation, new Coop_ActivityApplyController);
        }) << QStringLiteral("活动申请");
        QTest::newRow("teacher-form") << Show([](NavigationController *navigation) {
            return filled(navigation, new Coop_ApplyTeacherController);
        }) << QStringLiteral("名师申请");
        QTest::newRow("hall-form") << Show([](NavigationController *navigation) {
            return filled(navigation, new Coop_BrandPavilionController);
        }) << QStringLiteral("牌馆入驻");
        QTest::newRow("date-popup") << Show([](NavigationController *navigation) {
            auto *form = push(navigation, new Coop_AgentController);
            // The row passes only if the date pop-up reports itself shown right after the age
            // field is tapped, with no wait.
            UiProbe::tap(form->field(QStringLiteral("age")));
            return form->datePopup()->isShown();
        }) << QStringLiteral("代理申请");
        QTest::newRow("services-grid") << Show([](NavigationController *navigation) {
            auto *form = push(navigation, new Coop_BrandPavilionController);
            // The grid's buttons are not there at first, so the row waits until the button at
            // index 14 exists before tapping any.
            if (!waitFor([form] { return form->serviceButton(14) != nullptr; }))
                return false;
            UiProbe::tap(form->serviceButton(1));
            UiProbe::tap(form->serviceButton(4));
            // The grid is scrolled into view with no margin, then the row waits until the
            // service15 icon is no longer being fetched.
            form->scrollView()->ensureWidgetVisible(form->serviceView(), 0, 0);
            return waitFor([] { return !RemoteImageCache::shared()->isFetching(AppServer::urlForPath("upload/service15.png")); });
        }) << QStringLiteral("牌馆入驻");
    }


private Q_SLOTS:
    void initTestCase()
    {
        // Order screens' makers are registered once for the run, before any row pushes the tab.
        OrdersScreens::registerMakers();
    }
    void tour_data()
    {
        QTest::addColumn<Show>("show");
        QTest::addColumn<QString>("title");

        QTest::newRow("my-tab") << Show([](NavigationController *navigation) {
            auto *tab = push(navigation, new MyController);
            // Both the sample nickname and the cached avatar must arrive; && skips the avatar wait
            // if the name never shows.
            return waitFor([tab] { return tab->headName()->text() == QStringLiteral("牌友老张"); }) && avatarIn(tab->headImage());
        }) << QStringLiteral("我的");
        QTest::newRow("profile") << Show([](NavigationController *navigation) {
            auto *profile = push(navigation, new My_UserInfoController);
            return avatarIn(profile->headImgView());
        }) << QStringLiteral("个人信息");
        QTest::newRow("nickname") << Show([](NavigationController *navigation) {
            auto *editor = new My_updNickNameController;
            // Editors get their starting values before the push, so the values are in place when
            // the screen first appears.
            editor->setNickNameStr(QStringLiteral("牌友老张"));
            push(navigation, editor);
            return true;
        }) << QStringLiteral("修改昵称");
        QTest::newRow("password") << Show([](NavigationController *navigation) {
            push(navigation, new My_updPWDController);
            return true;
        }) << QStringLiteral("重置密码");
        QTest::newRow("phone") << Show([](NavigationController *navigation) {
            auto *phone = new My_updPhoneController;
            phone->setLoginName(QStringLiteral("13800000000"));
            push(navigation, phone);
            return true;
        }) << QStringLiteral("手机号");
        QTest::newRow("qr-card") << Show([](NavigationController *navigation) {
            auto *card = new My_QrCodeController;
            // The head URL joins the server base with the "head" path of the record
            // signInSampleMember saved.
            card->setHeadUrl(AppServer::ServerBaseURL() + AppConfig::getUserInfoByKey(QStringLiteral("head")).toString());
            card->setName(QStringLiteral("牌友老张"));
            push(navigation, card);
            return waitFor([card] { return !card->headImg()->pixmap().isNull(); });
        }) << QStringLiteral("二维码名片");
        QTest::newRow("settings") << Show([](NavigationController *navigation) {
            push(navigation, new My_SettingController);
            return true;
        }) << QStringLiteral("设置");
        QTest::newRow("about") << Show([](NavigationController *navigation) {
            push(navigation, new Set_AboutController);
            return true;
        }) << QStringLiteral("关于Velmora");
        QTest::newRow("feedback") << Show([](NavigationController *navigation) {
            push(navigation, new FeedbackController);
            return true;
        }) << QStringLiteral("意见反馈");
        QTest::newRow("follows") << Show([](NavigationController *navigation) {
            auto *page = push(navigation, new My_FocusController);
            // The follows row waits both for the sample page's title and for its waiting hints to
            // clear.
            return waitFor([page] { return WebPageProbe::title(page) == QStringLiteral("名师列表") && UiProbe::waitingHints(page->view()).isEmpty(); });
        }) << QStringLiteral("我的关注");
        addCooperationRows();
    }

    // 我的 -> 申请合作 -> 牌馆入驻 -> filled, photos uploaded, services chosen -> "牌馆入驻成功".
    void cooperationWalk()
    {
        TestEnvironment env(Window::defaultSize());
        tourEnvironment = &env;
        // The forms' dates (a birth date in 1990, an activity in July 2026) lie before and after it.
        env.clock().advance(QDateTime(QDate(2026, 6, 14), QTime(10, 0)).toMSecsSinceEpoch());
        serveSamples(env.server());
        // Only this test serves the sign-up answer, since the tour rows never submit.
        env.server().reply(QStringLiteral("shop/brand/BrandSign.html"), TestPaths::sampleFile(QStringLiteral("shop/brand/BrandSign.html.json")));
        signInSampleMember();
        auto *navigation = new NavigationController(new ViewController);
        env.window().setRootViewController(navigation);
        auto *tab = push(navigation, new MyController);
        // Row 6 of the tab leads to the cooperation menu and row 2 of that menu to the hall form;
        // each step is checked with a cast before use.
        UiProbe::tap(tab->tableView()->row(6));
        auto *menu = qobject_cast<CooperationController *>(navigation->topViewController());
        QVERIFY(menu);
        UiProbe::tap(menu->tableView()->row(2));
        auto *form = qobject_cast<Coop_BrandPavilionController *>(navigation->topViewController());
        QVERIFY(form);
        QVERIFY(CoopFormFiller::fill(env, form));
        // The submit button is scrolled into view first, so the tap lands on a visible widget.
        form->scrollView()->ensureWidgetVisible(form->submitButton());
        UiProbe::tap(form->submitButton());
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("牌馆入驻成功"));
        // After the success notice the form is popped, leaving the menu on top.
        QTRY_COMPARE(navigation->topViewController(), menu);
        // The last request's payload carries the chosen service ids joined by commas, and the type
        // id, both as strings.
        const QVariantMap sent = env.server().lastRequest(QStringLiteral("shop/brand/BrandSign.html")).v.toMap();
        QCOMPARE(sent.value(QStringLiteral("brandService")).toString(), QStringLiteral("101,103"));
        QCOMPARE(sent.value(QStringLiteral("brandTypeId")).toString(), QStringLiteral("2"));
        // The root is detached before the navigation controller is deleted, so the window no
        // longer refers to it; tour ends the same way.
        env.window().setRootViewController(nullptr);
        delete navigation;
    }

    void tour()
    {
        QFETCH(Show, show);
        QFETCH(QString, title);

        TestEnvironment env(Window::defaultSize());
        tourEnvironment = &env;
        // The forms' dates (a birth date in 1990, an activity in July 2026) lie before and after it.
        env.clock().advance(QDateTime(QDate(2026, 6, 14), QTime(10, 0)).toMSecsSinceEpoch());
        serveSamples(env.server());
        signInSampleMember();
        auto *navigation = new NavigationController(new ViewController);
        env.window().setRootViewController(navigation);
        // A false Show means some wait timed out, and the test stops before taking the shot.
        QVERIFY(show(navigation));

        // The shot name is "tour-member-" followed by the data tag, for example
        // "tour-member-date-popup".
        VELMORA_VERIFY_SCREEN(&env.window(), QStringLiteral("tour-member-") + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(UiProbe::navigationTitle(), title);
        env.window().setRootViewController(nullptr);
        delete navigation;
    }
};

// QTEST_MAIN runs tour once per row of tour_data, each time with a new environment built inside
// the test.
QTEST_MAIN(TestMemberTour)
#include "tst_membertour.moc"
