/*
 * Runs a data-driven Qt test that opens each invitation screen against a fake app server fed with
 * sample files, saves a screenshot and checks one visible value. Each row of tour_data pairs a
 * Show lambda, which pushes a controller onto a navigation stack and waits for it to settle, with
 * a Seen lambda that reads one string back from the top controller. For every row, tour builds a
 * fresh environment: it registers the sample replies, saves the signed-in user, seeds an in-memory
 * messaging server and signs in, then installs a navigation controller and runs Show. It then
 * takes the screenshot, compares Seen with the expected text, and tears the stack and the shared
 * messaging client down for the next row.
 */
#include "core/AppConfig.h"
#include "core/UserProfileManager.h"
#include "home/CardFriendsCustomController.h"
#include "home/Home_PYListController.h"
#include "home/Home_PYPublishDetailController.h"
#include "home/PY_PlaySearchController.h"
#include "home/PY_ReleaseReservationController.h"
#include "home/PY_SearchController.h"
#include "home/ReportController.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/SampleMessagingData.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/Window.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/MessagingFixture.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {
// The sample server picks the plays by the category's id; the fake serves poker's.
QByteArray pokerPlays()
{
    // The sample file keeps its canned answers under "answers", keyed by id; only the entry for
    // the id that the play-picker row also sets is re-serialized compactly. If the file or key is
    // missing, value() yields an empty object and the reply body becomes "{}".
    const QJsonObject answers = QJsonDocument::fromJson(TestPaths::sampleFile(QStringLiteral("shop/playType.html.json"))).object();
    return QJsonDocument(answers.value(QStringLiteral("answers")).toObject().value(QStringLiteral("2d638dc423184042be1377d9c7c30c4b")).toObject())
        .toJson(QJsonDocument::Compact);
}

void serveSamples(FakeAppServer &server)
{
    // Both invite pages are served from their own sample files with status 200, a 0 argument and
    // an explicit HTML content type, while the JSON replies below rely on the reply call's default
    // arguments.
    for (const QString &page : {QStringLiteral("shop/invite/index.html"), QStringLiteral("shop/invite/inviteMessage.html")})
        server.reply(page, TestPaths::sampleFile(page), 200, 0, "text/html; charset=utf-8");
    // The play-type page is answered with the single extracted entry rather than the whole sample
    // file.
    server.reply(QStringLiteral("shop/playType.html"), pokerPlays());
    server.reply(QStringLiteral("file/uploadImgFile.ajax"), TestPaths::sampleFile(QStringLiteral("file/uploadImgFile.ajax.json")));
    server.reply(QStringLiteral("shop/member/getFriend.ajax"), TestPaths::sampleFile(QStringLiteral("shop/member/getFriend.ajax.json")));
}

// QTest::qWaitFor keeps processing events while polling, so pages and network replies progress; it
// returns false once WebPageProbe::kLoadMs passes, and the Show lambdas return that so QVERIFY
// fails the row.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, WebPageProbe::kLoadMs);
}

// qobject_cast gives nullptr when the top controller is not a T, which the chooser row uses to
// detect that no push happened.
template<typename T>
T *top(NavigationController *navigation)
{
    return qobject_cast<T *>(navigation->topViewController());
}

// A web page counts as ready only once its title matches and the view shows no waiting hints, so
// the screenshot is not taken mid-load.
bool pageLoaded(ServerPageController *page, const QString &title)
{
    return waitFor([page, title] { return WebPageProbe::title(page) == title && UiProbe::waitingHints(page->view()).isEmpty(); });
}
} // namespace

// The invitation screens rendered to PNG under the build's test output, from the sample
// server's pages and answers.
class TestInvitationTour : public QObject {
    Q_OBJECT

    using Show = std::function<bool(NavigationController *navigation)>;
    using Seen = std::function<QString(NavigationController *navigation)>;

private Q_SLOTS:
    void tour_data()
    {
        QTest::addColumn<Show>("show");
        QTest::addColumn<Seen>("seen");
        QTest::addColumn<QString>("expected");

        // Pushing without animation makes the new controller the top at once; Seen reads the text
        // of the element with id "view" through JavaScript.
        QTest::newRow("list") << Show([](NavigationController *navigation) {
            auto *list = new Home_PYListController;
            navigation->pushViewController(list, false);
            return pageLoaded(list, QStringLiteral("约牌友"));
        }) << Seen([](NavigationController *navigation) {
            return WebPageProbe::evaluate(top<Home_PYListController>(navigation),
                                          QStringLiteral("document.getElementById('view').textContent"))
                .toString();
        }) << QStringLiteral("全部 · 3 条");

        QTest::newRow("filter") << Show([](NavigationController *navigation) {
            auto *list = new Home_PYListController;
            navigation->pushViewController(list, false);
            // The right bar button pushes the filter controller, which top then fetches; the play
            // choice is fed straight into callBackPlaySearchController instead of opening the
            // picker.
            UiProbe::tapBarItem(list->navigationItem()->rightBarButtonItem());
            auto *filter = top<PY_SearchController>(navigation);
            filter->callBackPlaySearchController({{QStringLiteral("id"), QStringLiteral("p11")}, {QStringLiteral("name"), QStringLiteral("掼蛋")}});
            UiProbe::tap(filter->genderButtons().at(2));
            // Past the push's slide.
            QTest::qWait(600);
            // Always reports success, so this row's check rests on Seen reading wfText back as the
            // chosen play's name.
            return true;
        }) << Seen([](NavigationController *navigation) { return top<PY_SearchController>(navigation)->wfText()->text(); })
                                << QStringLiteral("掼蛋");

        QTest::newRow("play-picker") << Show([](NavigationController *navigation) {
            auto *picker = new PY_PlaySearchController;
            // The picker asks for the plays of this id; the row is ready once the table holds four
            // rows, and Seen checks the one at index 1.
            picker->setPlayTypeId(QStringLiteral("2d638dc423184042be1377d9c7c30c4b"));
            navigation->pushViewController(picker, false);
            return waitFor([picker] { return picker->tableView()->count() == 4; });
        }) << Seen([](NavigationController *navigation) { return top<PY_PlaySearchController>(navigation)->tableView()->item(1)->text(); })
                                     << QStringLiteral("斗地主");

        QTest::newRow("detail") << Show([](NavigationController *navigation) {
            auto *detail = new Home_PYPublishDetailController;
            // The member id and login name match the user saved in tour, while the invite belongs
            // to another login.
            detail->setInviteId(QStringLiteral("i2"));
            detail->setInviteUserLoginName(QStringLiteral("13800000002"));
            detail->setMemberId(QStringLiteral("7"));
            detail->setMemberLoginName(QStringLiteral("13800000000"));
            navigation->pushViewController(detail, false);
            return pageLoaded(detail, QStringLiteral("邀请详情"));
        }) << Seen([](NavigationController *navigation) {
            return WebPageProbe::evaluate(top<Home_PYPublishDetailController>(navigation),
                                          QStringLiteral("document.getElementById('title').textContent"))
                .toString();
        }) << QStringLiteral("斗地主找搭子，我请客");

        QTest::newRow("report") << Show([](NavigationController *navigation) {
            auto *report = new ReportController;
            // A 600x400 solid-colour image goes to the picker's delegate method with a null
            // picker, as if a photo had been chosen; the row waits for one recorded upload, whose
            // url Seen compares with the sample upload answer.
            report->setFlag(1);
            report->setOpMemeberId(QStringLiteral("i2"));
            navigation->pushViewController(report, false);
            QImage photo(QSize(600, 400), QImage::Format_RGB32);
            photo.fill(QColor(QStringLiteral("#2e7d5b")));
            ImagePickerItem item;
            item.originalImage = photo;
            report->imagePickerDidFinishPicking(nullptr, {item});
            return waitFor([report] { return report->uploadImages().size() == 1; });
        }) << Seen([](NavigationController *navigation) { return top<ReportController>(navigation)->uploadImages().first().url; })
                                << QStringLiteral("upload/activity3.jpg");

        QTest::newRow("publish") << Show([](NavigationController *navigation) {
            auto *form = new PY_ReleaseReservationController;
            navigation->pushViewController(form, false);
            // The form is filled partly by typing into fields and partly through its callbacks;
            // Seen expects the place field to hold the address directly followed by the venue
            // name, so "…北山街 88 号" plus "西湖牌友会馆" gives the expected text, while the coordinates
            // are not checked.
            form->field(PY_ReleaseReservationController::TimeField)->setText(QStringLiteral("2026-12-20 15:00"));
            form->callBackPGDic({{QStringLiteral("address"), QStringLiteral("杭州市西湖区北山街 88 号")}, {QStringLiteral("name"), QStringLiteral("西湖牌友会馆")},
                                 {QStringLiteral("xpoint"), QStringLiteral("120.14812")}, {QStringLiteral("ypoint"), QStringLiteral("30.25961")}});
            form->field(PY_ReleaseReservationController::CardTypeField)->setText(QStringLiteral("扑克"));
            form->callBackPlaySearchController({{QStringLiteral("id"), QStringLiteral("p11")}, {QStringLiteral("name"), QStringLiteral("掼蛋")}});
            form->field(PY_ReleaseReservationController::CountField)->setText(QStringLiteral("3"));
            return true;
        }) << Seen([](NavigationController *navigation) {
            return top<PY_ReleaseReservationController>(navigation)->field(PY_ReleaseReservationController::PlaceField)->text();
        }) << QStringLiteral("杭州市西湖区北山街 88 号西湖牌友会馆");

        QTest::newRow("chooser") << Show([](NavigationController *navigation) {
            auto *form = new PY_ReleaseReservationController;
            navigation->pushViewController(form, false);
            // The friends button is expected to push the chooser; the row fails if it did not, or
            // if the index bar never gets titles, which means the friend list has loaded.
            form->clickButtonMethod(PY_ReleaseReservationController::FriendsButton);
            auto *chooser = top<CardFriendsCustomController>(navigation);
            if (!chooser || !waitFor([chooser] { return !chooser->indexBar()->titles().isEmpty(); }))
                return false;
            UiProbe::tapRow(chooser->tableView(), chooser->rowOfRecord(QStringLiteral("13800000002")));
            // Past the push's slide.
            QTest::qWait(600);
            // Success here needs the tapped record to show its tick; Seen then joins the index bar
            // titles with spaces, giving "P #".
            return chooser->showsTick(QStringLiteral("13800000002"));
        }) << Seen([](NavigationController *navigation) {
            return top<CardFriendsCustomController>(navigation)->indexBar()->titles().join(u' ');
        }) << QStringLiteral("P #");
    }

    void tour()
    {
        QFETCH(Show, show);
        QFETCH(Seen, seen);
        QFETCH(QString, expected);

        // A new environment per row keeps rows independent; the replies are registered before any
        // controller can request a page.
        TestEnvironment env(Window::defaultSize());
        serveSamples(env.server());
        // This id and login name are the ones the detail row passes as the member.
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("loginName"), QStringLiteral("13800000000")}});
        // The sample members, their nicknames from the sample server.
        EmbeddedServer messaging(QStringLiteral(":memory:"));
        QVERIFY(SampleMessagingData::seed(&messaging));
        auto *client = MessagingFixture::signIn(&messaging, env.root() + QStringLiteral("/messaging"),
                                                SampleMessagingData::memberName(), SampleMessagingData::memberPassword());
        QVERIFY(!client->loginInfo().isEmpty());
        UserProfileManager::sharedInstance()->initProfilo(SampleMessagingData::memberName());
        // QTRY_VERIFY keeps retrying until a sample member's profile is available, so screens that
        // show nicknames have them before the screenshot.
        QTRY_VERIFY(UserProfileManager::sharedInstance()->getUserProfileByUsername(QStringLiteral("13800000001")).has_value());
        auto *root = new ViewController;
        root->setTitle(QStringLiteral("首页"));
        auto *navigation = new NavigationController(root);
        env.window().setRootViewController(navigation);
        // Show runs only after the window has its root, so pushed controllers are laid out at the
        // window's size.
        QVERIFY(show(navigation));

        // The screenshot name comes from the row's data tag, for example "tour-invitations-list".
        VELMORA_VERIFY_SCREEN(&env.window(), QStringLiteral("tour-invitations-") + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(seen(navigation), expected);
        // The window drops its root before the stack is deleted, and the shared messaging client
        // is reset so the next row signs in afresh.
        env.window().setRootViewController(nullptr);
        delete navigation;
        MessagingClient::resetShared();
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestInvitationTour)
#include "tst_invitationtour.moc"
