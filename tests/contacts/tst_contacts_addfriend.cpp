/*
 * Drives AddFriendViewController and UserProfileViewController inside a NavigationController
 * against two back ends: an EmbeddedServer holding messaging accounts and buddy state, and the
 * TestEnvironment's fake app server, whose answers to paths such as kLookup are primed before the
 * screen asks. init gives each test a fresh server with five accounts, one buddy, one pending
 * request from the member and one pending apply to the member, then signs in and opens the
 * add-friend screen; cleanup takes this down in reverse. Each test primes an answer, acts through
 * UiProbe, waits with QTRY or settle, and checks alerts, rows, received envelopes or profile
 * labels.
 */
#include "contacts/AddFriendCell.h"
#include "contacts/AddFriendViewController.h"
#include "contacts/ApplyViewController.h"
#include "contacts/UserProfileViewController.h"
#include "core/Age.h"
#include "core/AppServer.h"
#include "core/UserProfileManager.h"
#include "home/HomeScreens.h"
#include "home/ReportController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/Window.h"
#include "tests/support/InkProbe.h"
#include "tests/support/MessagingFixture.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

namespace {
using TestMembers::kMember;
using TestMembers::kFriend;
// kNonBuddy has an account and no relation to the member; kAsked has a request from the member
// left unanswered; kNewRequester has an apply to the member in ApplyViewController.
const QString kNonBuddy = QStringLiteral("13800000004");
const QString kAsked = QStringLiteral("13800000002");
const QString kNewRequester = QStringLiteral("13800000003");
using TestMembers::kPassword;
// The member lookup on the fake app server; tests count requests to this path to tell whether a
// search reached the server.
const QString kLookup = QStringLiteral("shop/member/memberByLoginName.ajax");

// Builds a compact JSON object text with loginName and memberName; the entries of `more` are
// inserted afterwards, so a key in `more` replaces either of those two.
QString record(const QString &loginName, const QString &memberName, const QVariantMap &more = {})
{
    QVariantMap map{{QStringLiteral("loginName"), loginName}, {QStringLiteral("memberName"), memberName}};
    map.insert(more);
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}
} // namespace

// Adding a friend by number and a member's profile page, against the embedded messaging
// service and the fake app server.
class TestAddFriend : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // The messaging service, separate from env->server(), which is the fake app server.
    std::unique_ptr<EmbeddedServer> server;
    std::unique_ptr<NavigationController> navigation;
    // A QPointer because the navigation controller owns the screen and may pop and delete it, as
    // the message test expects.
    QPointer<AddFriendViewController> screen;

    // The number is set on the field directly rather than typed, and the search button is found by
    // its object name.
    void search(const QString &text)
    {
        screen->textField()->setText(text);
        UiProbe::tap(screen->view()->findChild<QPushButton *>(QStringLiteral("searchButton")));
    }

    // Sign-in counts as done only when the client's login info is not empty.
    bool signIn()
    {
        auto *client = MessagingFixture::signIn(server.get(), env->root() + QStringLiteral("/messaging"));
        return !client->loginInfo().isEmpty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Localization::install();
        HomeScreens::registerMakers();
    }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // A new server for each test, so accounts and buddy state never carry over from one test
        // to the next.
        server = std::make_unique<EmbeddedServer>(QStringLiteral(":memory:"));
        // createAccount, requestBuddy and answerBuddyRequest all give a value that is false on
        // success, hence the negations.
        for (const QString &name : {kMember, kFriend, kNonBuddy, kAsked, kNewRequester})
            QVERIFY(!server->createAccount(name, kPassword));
        // The request to kFriend is answered yes, making them buddies; the one to kAsked below is
        // left open.
        QVERIFY(!server->requestBuddy(kMember, kFriend, QString()));
        QVERIFY(!server->answerBuddyRequest(kFriend, kMember, true));
        QVERIFY(!server->requestBuddy(kMember, kAsked, QString()));
        QVERIFY(signIn());
        // This apply lives only in the shared ApplyViewController, not on the server; lookupGuards
        // relies on it to refuse searching kNewRequester.
        ApplyViewController::shareController()->addNewApply({{QStringLiteral("title"), kNewRequester},
                                                             {QStringLiteral("username"), kNewRequester},
                                                             {QStringLiteral("applyMessage"), QStringLiteral("hi")},
                                                             {QStringLiteral("applyStyle"), 0}});
        // A plain root controller sits under the screen so the screen can be popped after a
        // request is sent.
        navigation = std::make_unique<NavigationController>(new ViewController);
        env->window().setRootViewController(navigation.get());
        env->window().show();
        screen = new AddFriendViewController;
        navigation->pushViewController(screen, false);
        MessagingFixture::settle();
    }

    void cleanup()
    {
        // The window lets go of the navigation controller before it is destroyed, and the shared
        // client is reset before the server it signed in to.
        env->window().setRootViewController(nullptr);
        navigation.reset();
        MessagingClient::resetShared();
        server.reset();
        env.reset();
    }

    void lookupGuards_data()
    {
        // An empty alert column means no alert at all; every row must stop before the lookup
        // reaches the server.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("alert");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("own number") << kMember << Localization::text("friend.notAddSelf");
        QTest::newRow("asked the member already") << kNewRequester
                                                  << Format::string(Localization::text("friend.repeatInvite"), kNewRequester);
    }

    void lookupGuards()
    {
        QFETCH(QString, number);
        QFETCH(QString, alert);
        search(number);
        MessagingFixture::settle();
        if (alert.isEmpty()) {
            QCOMPARE(UiProbe::alert(), nullptr);
        } else {
            QVERIFY(UiProbe::alert());
            QCOMPARE(UiProbe::alert()->message(), alert);
        }
        // Checked for every row, including the empty number: no lookup request was sent.
        QVERIFY(env->server().requests(kLookup).isEmpty());
    }

    void lookupAnswers_data()
    {
        // status is the HTTP status of the fake answer, rows the table rows expected, notice
        // whether a notice must show. A body code other than "200" shows a notice even with HTTP
        // 200, while "200" with unparsable data shows neither rows nor a notice.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("notice");
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << 0 << true;
        QTest::newRow("200 and a record") << serverAnswer(record(kNonBuddy, QStringLiteral("小王")), QStringLiteral("200")) << 200 << 1 << false;
        QTest::newRow("200 and bad data") << serverAnswer(QStringLiteral("[oops"), QStringLiteral("200")) << 200 << 0 << false;
        QTest::newRow("other code") << serverAnswer(QString(), QStringLiteral("500"), QStringLiteral("用户不存在")) << 200 << 0 << true;
        QTest::newRow("transport") << QByteArray() << 503 << 0 << true;
    }

    void lookupAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, rows);
        QFETCH(bool, notice);
        env->server().reply(kLookup, body, status);
        search(kNonBuddy);
        // The request goes out asynchronously, so the count is awaited; exactly one is expected.
        QTRY_COMPARE(env->server().requests(kLookup).size(), 1);
        QCOMPARE(env->server().lastRequest(kLookup).v.toMap().value(QStringLiteral("loginName")).toString(), kNonBuddy);
        // The wait condition depends on the row; settling and checking the row count again
        // afterwards catches rows added late.
        QTRY_VERIFY(notice ? UiProbe::noticeShown() : screen->model()->rowCount() == rows);
        MessagingFixture::settle();
        QCOMPARE(screen->model()->rowCount(), rows);
        if (rows) {
            QCOMPARE(screen->cellAtRow(0)->textLabel()->text(), QStringLiteral("小王"));
            // The screenshot comparison is made only when a found member is shown.
            VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("tour-addfriend"));
        }
    }

    void addGuards_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("alertKey");
        QTest::newRow("buddy") << kFriend << QStringLiteral("friend.repeat");
        QTest::newRow("asked already") << kAsked << QStringLiteral("friend.repeatApply");
    }

    void addGuards()
    {
        QFETCH(QString, number);
        QFETCH(QString, alertKey);
        // The lookup finds the member, so the refusal comes from the add button, not the search.
        env->server().reply(kLookup, serverAnswer(record(number, QStringLiteral("某人")), QStringLiteral("200")));
        search(number);
        QTRY_COMPARE(screen->model()->rowCount(), 1);
        UiProbe::tap(screen->cellAtRow(0)->addButton());
        QVERIFY(UiProbe::alert());
        // The alert key becomes Latin-1 bytes for Localization::text, and the number is formatted
        // into the text.
        QCOMPARE(UiProbe::alert()->title(), Format::string(Localization::text(alertKey.toLatin1().constData()), number));
    }

    void message_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("received");
        // With nothing typed the request carries the localized invite text with the member's
        // number; with text typed it carries the number, a full-width colon and the text.
        QTest::newRow("empty") << QString() << Format::string(Localization::text("friend.somebodyInvite"), kMember);
        QTest::newRow("typed") << QStringLiteral("周六来打牌") << QStringLiteral("13800000000：周六来打牌");
    }

    // The member types as soon as the prompt opens: the keys go into its field, whatever had
    // the focus before (the number field the search was typed in).
    void message()
    {
        QFETCH(QString, typed);
        QFETCH(QString, received);
        // The peer records the envelopes kNonBuddy receives, so the buddy request can be read
        // back.
        RemotePeer other = server->peer(kNonBuddy);
        env->server().reply(kLookup, serverAnswer(record(kNonBuddy, QStringLiteral("小王")), QStringLiteral("200")));
        // The window is made active and the number field focused first, so the prompt has to take
        // the keys from that field.
        env->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
        screen->textField()->setFocus();
        search(kNonBuddy);
        QTRY_COMPARE(screen->model()->rowCount(), 1);
        UiProbe::tap(screen->cellAtRow(0)->addButton());
        AlertView *prompt = UiProbe::alert();
        QVERIFY(prompt);
        QVERIFY(UiProbe::type(typed));
        QCOMPARE(prompt->textFieldAtIndex(0)->text(), typed);
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        // Exactly one buddyRequest envelope must arrive, and its message must match the row's
        // expected text.
        QTRY_COMPARE(other.envelopes(QStringLiteral("buddyRequest")).size(), 1);
        QCOMPARE(other.envelopes(QStringLiteral("buddyRequest")).first().value(QStringLiteral("message")).toString(), received);
        // Once the request is sent the screen is popped; screen.data() may then be null, which the
        // list does not contain either.
        QTRY_VERIFY(!navigation->viewControllers().contains(screen.data()));
        QCOMPARE(UiProbe::toastText(&env->window()), Localization::text("friend.sendApplySuccess"));
    }

    void refusalKeepsTheScreen()
    {
        env->server().reply(kLookup, serverAnswer(record(kNonBuddy, QStringLiteral("小王")), QStringLiteral("200")));
        search(kNonBuddy);
        QTRY_COMPARE(screen->model()->rowCount(), 1);
        // Only the next addBuddy call fails, with a network error; the failure toast shows and the
        // screen stays on top.
        server->failNext(QStringLiteral("addBuddy"), {MessagingErrorCode::Network, QStringLiteral("断网")});
        UiProbe::tap(screen->cellAtRow(0)->addButton());
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        QTRY_COMPARE(UiProbe::toastText(&env->window()), Localization::text("friend.sendApplyFail"));
        QCOMPARE(navigation->topViewController(), screen.data());
    }

    void doneKeyOnlyHidesTheKeyboard()
    {
        screen->textField()->setText(kNonBuddy);
        screen->textField()->setFocus();
        // Return in the number field must not start a search: no lookup request is sent.
        QTest::keyClick(screen->textField(), Qt::Key_Return);
        MessagingFixture::settle();
        QVERIFY(env->server().requests(kLookup).isEmpty());
    }

    // --- the member's profile page
    void profileId_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("shown");
        // Only an 11-character username is masked, keeping its first three and last four
        // characters around "***"; 10 and 12 characters show whole.
        QTest::newRow("11") << QStringLiteral("13812345678") << QStringLiteral("ID：138***5678");
        QTest::newRow("10") << QStringLiteral("1381234567") << QStringLiteral("ID：1381234567");
        QTest::newRow("12") << QStringLiteral("138123456789") << QStringLiteral("ID：138123456789");
    }

    void profileId()
    {
        QFETCH(QString, username);
        QFETCH(QString, shown);
        QCOMPARE(UserProfileViewController::maskedId(username), shown);
    }

    void profileGender_data()
    {
        QTest::addColumn<QVariant>("gender");
        QTest::addColumn<QString>("image");
        // The rows expect "nan" for the string "1" and the number 2, and "nv" for "0", an absent
        // value and a non-numeric string.
        QTest::newRow("1") << QVariant(QStringLiteral("1")) << QStringLiteral("nan");
        QTest::newRow("0") << QVariant(QStringLiteral("0")) << QStringLiteral("nv");
        QTest::newRow("absent") << QVariant() << QStringLiteral("nv");
        QTest::newRow("number 2") << QVariant(2) << QStringLiteral("nan");
        QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << QStringLiteral("nv");
    }

    void profileGender()
    {
        QFETCH(QVariant, gender);
        QFETCH(QString, image);
        QCOMPARE(UserProfileViewController::genderImage(gender), image);
    }

    void profileFooter_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("report");
        QTest::addColumn<QString>("button");
        // Own profile: no report item and no footer. Signed out: a report item but no footer. A
        // buddy gets 发消息, anyone else 加好友.
        QTest::newRow("own") << kMember << true << false << QString();
        QTest::newRow("signed out") << kNonBuddy << false << true << QString();
        QTest::newRow("buddy") << kFriend << true << true << QStringLiteral("发消息");
        QTest::newRow("other") << kNonBuddy << true << true << QStringLiteral("加好友");
    }

    void profileFooter()
    {
        QFETCH(QString, username);
        QFETCH(bool, signedIn);
        QFETCH(bool, report);
        QFETCH(QString, button);
        // The shared client is dropped before the profile is built, so the page sees no signed-in
        // member.
        if (!signedIn)
            MessagingClient::resetShared();
        auto *profile = new UserProfileViewController(username);
        navigation->pushViewController(profile, false);
        MessagingFixture::settle();
        QCOMPARE(profile->navigationItem()->rightBarButtonItem() != nullptr, report);
        // A row with an empty button expects the footer hidden and leaves the button text
        // unchecked.
        QCOMPARE(profile->footer()->isVisible(), !button.isEmpty());
        if (!button.isEmpty())
            QCOMPARE(profile->addFriend()->text(), button);
    }

    void profileFillsTheCache_data()
    {
        QTest::addColumn<QVariantMap>("more");
        QTest::addColumn<QString>("imageUrl");
        QTest::newRow("with head") << QVariantMap{{QStringLiteral("head"), QStringLiteral("upload/1.png")}}
                                   << QStringLiteral("upload/1.png");
        QTest::newRow("without head") << QVariantMap() << QString();
    }

    void profileFillsTheCache()
    {
        QFETCH(QVariantMap, more);
        QFETCH(QString, imageUrl);
        // A cached member takes the record's name and avatar at once.
        env->server().reply(QStringLiteral("shop/member/getFriend.ajax"),
                            serverAnswer(QStringLiteral("[%1]").arg(record(kNonBuddy, QStringLiteral("旧名"))), QStringLiteral("200")));
        // Fills the profile cache from getFriend with the old name 旧名; the fill is asynchronous,
        // hence the wait for the entry.
        UserProfileManager::sharedInstance()->initProfilo(kMember);
        QTRY_VERIFY(UserProfileManager::sharedInstance()->getUserProfileByUsername(kNonBuddy).has_value());
        more.insert(QStringLiteral("signed"), QStringLiteral("周末约牌"));
        more.insert(QStringLiteral("areCityName"), QStringLiteral("杭州"));
        // The lookup answer then brings the new name, city and signature, plus the head when the
        // row has one.
        env->server().reply(kLookup, serverAnswer(record(kNonBuddy, QStringLiteral("小王"), more), QStringLiteral("200")));
        auto *profile = new UserProfileViewController(kNonBuddy);
        navigation->pushViewController(profile, false);
        QTRY_COMPARE(profile->nickname(), QStringLiteral("小王"));
        QCOMPARE(profile->nameLabel()->text(), QStringLiteral("小王"));
        QCOMPARE(profile->valueLabel(1)->text(), QStringLiteral("杭州"));
        QCOMPARE(profile->valueLabel(2)->text(), QStringLiteral("周末约牌"));
        // kNonBuddy has 11 characters, so the ID shows masked by the same rule profileId checks.
        QCOMPARE(profile->idLabel()->text(), QStringLiteral("ID：138***0004"));
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("tour-profile"));
        // The cache entry may update after the labels do, so the new nickname is awaited there
        // too.
        QTRY_COMPARE(UserProfileManager::sharedInstance()->getUserProfileByUsername(kNonBuddy)->nickname, QStringLiteral("小王"));
        // A head path is stored prefixed with the server's base URL; without a head the stored URL
        // is empty.
        QCOMPARE(UserProfileManager::sharedInstance()->getUserProfileByUsername(kNonBuddy)->imageUrl,
                 imageUrl.isEmpty() ? QString() : AppServer::ServerBaseURL() + imageUrl);
    }

    // Each value reads on its caption's line, a long nickname ends in "…" before the age badge.
    void profileValuesOnTheirCaptions()
    {
        const QVariantMap more{{QStringLiteral("areCityName"), QStringLiteral("北京市")},
                               {QStringLiteral("signed"), QStringLiteral("周末常打掼蛋")},
                               {QStringLiteral("playIds"), QStringLiteral("掼蛋")}};
        // The name is long enough that the name label must elide it before the age badge.
        const QString name = QStringLiteral("周末常打掼蛋的老王和他的牌友们一起来玩");
        env->server().reply(kLookup, serverAnswer(record(kNonBuddy, name, more), QStringLiteral("200")));
        auto *profile = new UserProfileViewController(kNonBuddy);
        navigation->pushViewController(profile, false);
        QTRY_COMPARE(profile->nickname(), name);
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("profile-values"));
        const QStringList captions{QStringLiteral("地区"), QStringLiteral("个性签名"), QStringLiteral("喜好牌类")};
        // Value rows 1 to 3 pair with the three captions in order.
        for (int row = 1; row <= 3; ++row) {
            QLabel *value = profile->valueLabel(row);
            QLabel *caption = nullptr;
            // The caption is found by its text among the labels sharing the value's parent widget.
            for (QLabel *label : value->parentWidget()->findChildren<QLabel *>()) {
                if (label->text() == captions.at(row - 1))
                    caption = label;
            }
            QVERIFY(caption);
            // Value and caption must have their ink centres within one pixel vertically.
            QVERIFY2(qAbs(InkProbe::inkCentreY(value) - InkProbe::inkCentreY(caption)) <= 1,
                     qPrintable(QStringLiteral("%1 at %2, its caption at %3").arg(value->text()).arg(InkProbe::inkCentreY(value)).arg(InkProbe::inkCentreY(caption))));
        }
        const auto *shownName = dynamic_cast<ElidingLabel *>(profile->nameLabel());
        QVERIFY(shownName && shownName->shownText().endsWith(QStringLiteral("…")));
        // The badge's right edge stays inside its parent, so eliding the name leaves room for it.
        QVERIFY(profile->ageBadge()->geometry().right() < profile->ageBadge()->parentWidget()->width());
    }

    void profileAvatar_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("shown");
        QTest::newRow("uncached, with head") << false << QStringLiteral("upload/new.png") << QStringLiteral("upload/new.png");
        QTest::newRow("cached with an old picture, new head") << true << QStringLiteral("upload/new.png") << QStringLiteral("upload/new.png");
        QTest::newRow("cached with a picture, none in the record") << true << QString() << QString();
        QTest::newRow("uncached, no head") << false << QString() << QString();
    }

    // The avatar is the record's own "head" when it has one, whatever the cache held before.
    void profileAvatar()
    {
        QFETCH(bool, cached);
        QFETCH(QString, head);
        QFETCH(QString, shown);
        if (cached) {
            // The cached entry carries an old picture that must never show once the record
            // answers.
            QVariantMap old{{QStringLiteral("head"), QStringLiteral("upload/old.png")}};
            env->server().reply(QStringLiteral("shop/member/getFriend.ajax"),
                                serverAnswer(QStringLiteral("[%1]").arg(record(kNonBuddy, QStringLiteral("旧名"), old)), QStringLiteral("200")));
            UserProfileManager::sharedInstance()->initProfilo(kMember);
            QTRY_VERIFY(UserProfileManager::sharedInstance()->getUserProfileByUsername(kNonBuddy).has_value());
        }
        QVariantMap more;
        if (!head.isEmpty())
            more.insert(QStringLiteral("head"), head);
        env->server().reply(kLookup, serverAnswer(record(kNonBuddy, QStringLiteral("小王"), more), QStringLiteral("200")));
        auto *profile = new UserProfileViewController(kNonBuddy);
        navigation->pushViewController(profile, false);
        QTRY_COMPARE(profile->nickname(), QStringLiteral("小王"));
        // The avatar's URL is the record's head resolved by urlForPath, or an empty URL when the
        // record has no head.
        QCOMPARE(RemoteImageCache::imageURL(profile->avatar()), shown.isEmpty() ? QUrl() : AppServer::urlForPath(shown));
    }

    void profileAge_data()
    {
        // A birthday this many years and days before today (on the test clock), or a fixed text.
        QTest::addColumn<int>("years");
        // daysLater moves the birthday later than the exact anniversary, so a one-day shift means
        // that year's birthday is still ahead.
        QTest::addColumn<int>("daysLater");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("age");
        QTest::newRow("30 years today") << 30 << 0 << QString() << QStringLiteral("30");
        QTest::newRow("a day short") << 30 << 1 << QString() << QStringLiteral("29");
        QTest::newRow("other format") << 0 << 0 << QStringLiteral("1990/01/01") << QStringLiteral("0");
        QTest::newRow("absent") << 0 << 0 << QString() << QStringLiteral("0");
    }

    void profileAge()
    {
        QFETCH(int, years);
        QFETCH(int, daysLater);
        QFETCH(QString, text);
        QFETCH(QString, age);
        QVariant birthday;
        // With years 30 and daysLater 0 the birthday is exactly 30 years before the test clock's
        // today, giving "30"; with daysLater 1 it is one day later, giving "29".
        if (years)
            birthday = Age::today().addYears(-years).addDays(daysLater).toString(QStringLiteral("yyyy-MM-dd"));
        else if (!text.isEmpty())
            birthday = text;
        QVariantMap more{{QStringLiteral("gender"), QStringLiteral("1")}};
        // An absent birthday leaves the key out of the record altogether.
        if (birthday.isValid())
            more.insert(QStringLiteral("birthday"), birthday);
        env->server().reply(kLookup, serverAnswer(record(kNonBuddy, QStringLiteral("小王"), more), QStringLiteral("200")));
        auto *profile = new UserProfileViewController(kNonBuddy);
        navigation->pushViewController(profile, false);
        // Before the answer: "0" on the female badge.
        QCOMPARE(profile->ageBadge()->text(), QStringLiteral("0"));
        QCOMPARE(profile->ageBadge()->property("imageName").toString(), QStringLiteral("nv"));
        QTRY_COMPARE(profile->nickname(), QStringLiteral("小王"));
        QCOMPARE(profile->ageBadge()->text(), age);
        // The record's gender "1" switches the badge image from "nv" to "nan" once the answer
        // arrives.
        QCOMPARE(profile->ageBadge()->property("imageName").toString(), QStringLiteral("nan"));
    }

    void profilePhotos_data()
    {
        QTest::addColumn<QVariantMap>("more");
        QTest::addColumn<int>("count");
        // A head gives one photo captioned with nickName; without a head there is no photo
        // although nickName is set.
        QTest::newRow("head and caption") << QVariantMap{{QStringLiteral("head"), QStringLiteral("upload/2.png")},
                                                         {QStringLiteral("nickName"), QStringLiteral("王老师")}}
                                          << 1;
        QTest::newRow("no head: no photo") << QVariantMap{{QStringLiteral("nickName"), QStringLiteral("王老师")}} << 0;
    }

    void profilePhotos()
    {
        QFETCH(QVariantMap, more);
        QFETCH(int, count);
        env->server().reply(kLookup, serverAnswer(record(kNonBuddy, QStringLiteral("小王"), more), QStringLiteral("200")));
        auto *profile = new UserProfileViewController(kNonBuddy);
        navigation->pushViewController(profile, false);
        QTRY_COMPARE(profile->nickname(), QStringLiteral("小王"));
        // Tapping the head opens the browser even when there is no photo, which then shows a count
        // of zero.
        UiProbe::tap(profile->headButton());
        MessagingFixture::settle();
        auto *browser = qobject_cast<PhotoBrowser *>(navigation->topViewController());
        QVERIFY(browser);
        QCOMPARE(browser->numberOfPhotos(), count);
        QCOMPARE(profile->photos().size(), count);
        if (count) {
            QCOMPARE(profile->photos().first().url, AppServer::urlForPath(QStringLiteral("upload/2.png")));
            QCOMPARE(browser->caption(), QStringLiteral("王老师"));
        }
    }

    void profileAddBeforeTheAnswerNamesTheUser()
    {
        // The answer, about kFriend rather than kAsked, is held back (3000), so the add runs
        // before any record arrives.
        env->server().reply(kLookup, serverAnswer(record(kFriend, QStringLiteral("老李")), QStringLiteral("200")), 200, 3000);
        auto *profile = new UserProfileViewController(kAsked);
        navigation->pushViewController(profile, false);
        MessagingFixture::settle();
        profile->addFriendMethod();
        QVERIFY(UiProbe::alert());
        // The alert names kAsked, the username the profile was opened with.
        QCOMPARE(UiProbe::alert()->title(), Format::string(Localization::text("friend.repeatApply"), kAsked));
    }

    void profileReport()
    {
        auto *profile = new UserProfileViewController(kNonBuddy);
        navigation->pushViewController(profile, false);
        MessagingFixture::settle();
        // The report bar item opens a ReportController for the profile's username with flag 2.
        UiProbe::tapBarItem(profile->navigationItem()->rightBarButtonItem());
        MessagingFixture::settle();
        auto *report = qobject_cast<ReportController *>(navigation->topViewController());
        QVERIFY(report);
        QCOMPARE(report->flag(), 2);
        QCOMPARE(report->opMemeberId(), kNonBuddy);
    }
};

QTEST_MAIN(TestAddFriend)
#include "tst_contacts_addfriend.moc"
