/*
 * Tests the invitation list, its filter screen and play picker, and the invitation detail against
 * a fake server. init builds a fresh TestEnvironment and navigation stack for every test and saves
 * a logged-in user with id 7 and kMember as login name, so each page URL carries memberId 7.
 * cleanup hides the shared ShowCustomView picker before dropping the environment, because that
 * singleton lives longer than a single test. The helpers push controllers without animation and
 * decode a page URL's v parameter back into a map. They also build play lists and bridge links,
 * and flush queued events so the pushes and pops that taps trigger have finished before the checks
 * run.
 */
#include "chat/ChatScreens.h"
#include "chat/ChatViewController.h"
#include "contacts/ContactsScreens.h"
#include "contacts/UserProfileViewController.h"
#include "core/AppConfig.h"
#include "core/EMSearchBar.h"
#include "core/PlaceholderController.h"
#include "core/ShowCustomView.h"
#include "home/GPSNaviViewController.h"
#include "home/Home_PYListController.h"
#include "home/Home_PYPublishDetailController.h"
#include "home/PY_PlaySearchController.h"
#include "home/PY_SearchController.h"
#include "home/ReportController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QUrlQuery>

namespace {
// Category ids sent as playId: the list opens on kPoker, and segment 1 switches it to kMahjong.
const QString kPoker = QStringLiteral("2d638dc423184042be1377d9c7c30c4b");
const QString kMahjong = QStringLiteral("4853fd76e5754146b75049e09edb5c02");
// kPlayType is the path the play picker asks; kJoin is the sign-up request path.
const QString kPlayType = QStringLiteral("shop/playType.html");
const QString kJoin = QStringLiteral("shop/invite/joinInvite.ajax");
using TestMembers::kMember;

// Builds a bridge link as "json:" plus the percent-encoded UTF-8 JSON. For example, {"a":1}
// becomes json:%7B%22a%22%3A1%7D.
QString jsonLink(const QByteArray &json)
{
    return QStringLiteral("json:") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(json)));
}

// Parses the page URL in strict mode and takes its v query item fully decoded. That item is the
// JSON of the parameters the page was loaded with, and AppConfig turns it back into a map for
// comparison.
QVariantMap pageParameters(const ServerPageController *page)
{
    const QUrlQuery query(QUrl(page->webViewURL(), QUrl::StrictMode));
    return AppConfig::dictionaryWithJsonString(query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded)).toMap();
}

// Emits a compact JSON array of {id,name} objects, for example [{"id":"p11","name":"掼蛋"}].
// pickerSearch depends on the compact form, which has exactly one "]" at the end.
QString plays(const QList<QPair<QString, QString>> &records)
{
    QJsonArray array;
    for (const auto &record : records)
        array.append(QJsonObject{{QStringLiteral("id"), record.first}, {QStringLiteral("name"), record.second}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Runs a fixed 20 rounds of posted and pending events rather than waiting on time. Deferred pushes
// and pops are flushed, but nothing that waits on a timer is.
void settleList()
{
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Inserts in the given order; a repeated key keeps its last value, because QVariantMap::insert
// replaces.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap result;
    for (const auto &entry : entries)
        result.insert(entry.first, entry.second);
    return result;
}
} // namespace

// The invitation list, its filter and play picker, and the invitation detail: what each page
// is loaded with, what the filter hands back and keeps, and what the detail's actions and
// links send and open.
class TestInvitations : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Owned through env's window and replaced in every init.
    NavigationController *navigation = nullptr;

    template<typename T>
    T *top() const
    {
        return qobject_cast<T *>(navigation->topViewController());
    }

    Home_PYListController *openList()
    {
        auto *list = new Home_PYListController;
        navigation->pushViewController(list, false);
        return list;
    }

    // Taps the list's "筛选" bar item. It returns nullptr when no filter screen was pushed, so
    // callers check the result.
    PY_SearchController *openFilter(Home_PYListController *list)
    {
        UiProbe::tapBarItem(list->navigationItem()->rightBarButtonItem());
        settleList();
        return top<PY_SearchController>();
    }

    // Chooses row `row` of the shared list picker the filter opened.
    void choose(int row)
    {
        // The picker is a shared singleton; the tap must close it, and the chosen row reaches the
        // filter through its callback.
        ShowCustomView *picker = ShowCustomView::shareInstance();
        QVERIFY(picker->isShown());
        UiProbe::tapRow(picker->tableView(), row);
        QTRY_VERIFY(!picker->isShown());
    }

    // The defaults, member 7 and invite i1, are what join expects to see in the request at the
    // join endpoint.
    Home_PYPublishDetailController *openDetail(const QString &publisher, const QString &memberId = QStringLiteral("7"),
                                               const QString &inviteId = QStringLiteral("i1"))
    {
        auto *detail = new Home_PYPublishDetailController;
        detail->setInviteId(inviteId);
        detail->setInviteUserLoginName(publisher);
        detail->setMemberId(memberId);
        detail->setMemberLoginName(kMember);
        navigation->pushViewController(detail, false);
        return detail;
    }

private Q_SLOTS:
    // Registers chat and contact screen makers once for the whole run, so detail taps can open
    // ChatViewController and UserProfileViewController.
    void initTestCase()
    {
        ChatScreens::registerMakers();
        ContactsScreens::registerMakers();
    }
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        navigation = env->navigation(QStringLiteral("首页"));
        // The saved id "7" and login name kMember are the values the pages send as memberId and
        // the detail compares against when it decides an invitation is one's own.
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("loginName"), kMember}});
    }

    void cleanup()
    {
        // The shared picker survives env.reset(), so it is hidden first; otherwise it would stay
        // shown into the next test.
        ShowCustomView::shareInstance()->hideByAnimaDefault();
        env.reset();
    }

    void firstLoad()
    {
        auto *list = openList();
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("约牌友"));
        // The first load sends an empty name along with memberId and the poker category.
        QCOMPARE(pageParameters(list), map({{QStringLiteral("name"), QString()}, {QStringLiteral("memberId"), QStringLiteral("7")},
                                        {QStringLiteral("playId"), kPoker}}));
        QVERIFY(list->webViewURL().startsWith(env->server().baseUrl() + QStringLiteral("shop/invite/index.html?v=")));
        QCOMPARE(list->segmentedControlView()->numberOfSegments(), 3);
        QCOMPARE(list->segmentedControlView()->titleForSegmentAtIndex(1), QStringLiteral("麻将"));
        // No load is awaited here, so the waiting hint is still on screen.
        QVERIFY(!UiProbe::waitingHints(list->view()).isEmpty());
        QCOMPARE(list->navigationItem()->rightBarButtonItem()->title(), QStringLiteral("筛选"));
    }

    // The filter keys gender, time, payer and playId become the sent keys gender, timeFlag,
    // paymentType and playChildId. A value of "0" sends nothing. time 2→1, time 3→2, payer 2→1 and
    // payer 3→2; gender passes through unchanged. Unlike the first load, a filtered load sends no
    // name key.
    void filterResult_data()
    {
        QTest::addColumn<QVariantMap>("filter");
        QTest::addColumn<QVariantMap>("sent");
        const QString member = QStringLiteral("memberId");
        const QString play = QStringLiteral("playId");
        QTest::newRow("all 不限") << map({{QStringLiteral("gender"), QStringLiteral("0")}, {QStringLiteral("time"), QStringLiteral("0")},
                                          {QStringLiteral("payer"), QStringLiteral("0")}})
                                 << map({{member, QStringLiteral("7")}, {play, kPoker}});
        QTest::newRow("nothing chosen") << QVariantMap() << map({{member, QStringLiteral("7")}, {play, kPoker}});
        QTest::newRow("男 我请客 明天") << map({{QStringLiteral("gender"), QStringLiteral("1")}, {QStringLiteral("payer"), QStringLiteral("2")},
                                             {QStringLiteral("time"), QStringLiteral("2")}})
                                      << map({{member, QStringLiteral("7")}, {play, kPoker}, {QStringLiteral("gender"), QStringLiteral("1")},
                                              {QStringLiteral("paymentType"), QStringLiteral("1")}, {QStringLiteral("timeFlag"), QStringLiteral("1")}});
        QTest::newRow("女 一周内 你请客, a play") << map({{QStringLiteral("gender"), QStringLiteral("2")}, {QStringLiteral("time"), QStringLiteral("3")},
                                                    {QStringLiteral("payer"), QStringLiteral("3")}, {QStringLiteral("playId"), QStringLiteral("p11")}})
                                             << map({{member, QStringLiteral("7")}, {play, kPoker}, {QStringLiteral("gender"), QStringLiteral("2")},
                                                     {QStringLiteral("paymentType"), QStringLiteral("2")}, {QStringLiteral("timeFlag"), QStringLiteral("2")},
                                                     {QStringLiteral("playChildId"), QStringLiteral("p11")}});
        // A non-numeric gender and a list-valued time are both dropped from what is sent.
        QTest::newRow("not numbers") << map({{QStringLiteral("gender"), QStringLiteral("x")}, {QStringLiteral("time"), QVariantList()}})
                                     << map({{member, QStringLiteral("7")}, {play, kPoker}});
    }

    void filterResult()
    {
        QFETCH(QVariantMap, filter);
        QFETCH(QVariantMap, sent);
        auto *list = openList();
        list->callBackPYSearchDict(filter);
        QCOMPARE(pageParameters(list), sent);
        // The list keeps the filter map exactly as given, including values it did not send.
        QCOMPARE(*list->selectParam(), filter);
    }

    void personalViews_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("flag");
        QTest::newRow("我的报名") << 0 << QStringLiteral("signFlag");
        QTest::newRow("我的发布") << 1 << QStringLiteral("pubshFlag");
        QTest::newRow("我的邀请") << 2 << QStringLiteral("signMeFlag");
    }

    void personalViews()
    {
        QFETCH(int, button);
        QFETCH(QString, flag);
        auto *list = openList();
        // Switches to the mahjong tab first, to show that the personal views keep the tab's playId
        // and selection without sending a playId.
        UiProbe::tap(list->segmentedControlView()->segment(1));
        // The array order matches the button column: 0 is join, 1 is published, 2 is invited.
        QPushButton *buttons[] = {list->joinButton(), list->publishedButton(), list->invitedButton()};
        UiProbe::tap(buttons[button]);
        QCOMPARE(pageParameters(list), map({{QStringLiteral("name"), QString()}, {QStringLiteral("memberId"), QStringLiteral("7")},
                                        {flag, QStringLiteral("1")}}));
        QCOMPARE(list->playId(), kMahjong);
        QCOMPARE(list->segmentedControlView()->selectedSegmentIndex(), 1);
    }

    void linkOpensDetail()
    {
        auto *list = openList();
        // The link's id becomes the invite id and userid becomes the publisher; the other key is
        // ignored. The member comes from the saved user, not from the link.
        list->handleBridgeMessage(jsonLink("{\"id\":\"A\",\"userid\":\"B\",\"other\":1}"));
        auto *detail = top<Home_PYPublishDetailController>();
        QVERIFY(detail);
        QCOMPARE(detail->inviteId(), QStringLiteral("A"));
        QCOMPARE(detail->inviteUserLoginName(), QStringLiteral("B"));
        QCOMPARE(detail->memberId(), QStringLiteral("7"));
        QCOMPARE(detail->memberLoginName(), kMember);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("邀请详情"));
        // The detail's URL carries plain query items rather than a v parameter.
        QCOMPARE(detail->webViewURL(), env->server().baseUrl() + QStringLiteral("shop/invite/inviteMessage.html?memberId=7&inviteId=A"));
    }

    void publishButtonOpensTheForm()
    {
        auto *list = openList();
        UiProbe::tap(list->publishButton());
        QVERIFY(navigation->topViewController() != list);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("发布邀约"));
    }

    // The filter edits the list's own state: a first opening shows 不限 everywhere, choices
    // come back on confirm, and ones left with the back item stay for the next confirm.
    void filterScreen()
    {
        auto *list = openList();
        auto *filter = openFilter(list);
        QVERIFY(filter);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("筛选"));
        QCOMPARE(filter->playTypeId(), kPoker);
        // Both screens return the same pointer, so every filter choice edits the list's map
        // directly.
        QCOMPARE(filter->selectParam(), list->selectParam());
        QVERIFY(filter->genderButtons().at(0)->isChecked());
        QCOMPARE(filter->timeText()->text(), QStringLiteral("不限"));
        QCOMPARE(filter->mdText()->text(), QStringLiteral("不限"));
        QVERIFY(filter->wfText()->text().isEmpty());

        // Confirming at once: an empty dictionary, the plain category.
        UiProbe::tapBarItem(filter->navigationItem()->rightBarButtonItem());
        settleList();
        QCOMPARE(top<Home_PYListController>(), list);
        QCOMPARE(*list->selectParam(), QVariantMap());
        // With an empty map, only memberId and playId are sent; the name key is dropped too.
        QCOMPARE(pageParameters(list), map({{QStringLiteral("memberId"), QStringLiteral("7")}, {QStringLiteral("playId"), kPoker}}));

        filter = openFilter(list);
        UiProbe::tap(filter->genderButtons().at(2));
        QVERIFY(filter->genderButtons().at(2)->isChecked());
        // The gender buttons are exclusive, so checking one unchecks "不限".
        QVERIFY(!filter->genderButtons().at(0)->isChecked());
        // Each row answers across its width, its caption included, and shows its value on the
        // caption's line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QPushButton *row : {filter->wfButton(), filter->timeButton(), filter->mdButton()}) {
            QWidget *strip = row->parentWidget();
            // Tests near the top-left corner, near the bottom edge and at the middle of the right
            // edge of each row's strip; every point must land on the row button.
            for (const QPoint &at : {QPoint(3, 3), QPoint(20, strip->height() - 3), QPoint(strip->width() - 3, strip->height() / 2)})
                QCOMPARE(env->window().childAt(strip->mapTo(&env->window(), at)), row);
        }
        for (QLineEdit *value : {filter->wfText(), filter->timeText(), filter->mdText()}) {
            auto *caption = value->parentWidget()->findChild<QLabel *>();
            // The value and caption centres must line up within 1 px.
            QVERIFY(qAbs(value->mapTo(&env->window(), value->rect().center()).y()
                         - caption->mapTo(&env->window(), caption->rect().center()).y()) <= 1);
        }
        // Taps inside the time row's strip, away from the button's own text; the picker must open
        // all the same.
        UiProbe::tapAt(filter->timeButton()->parentWidget()->mapTo(&env->window(), QPoint(20, 47)));
        QCOMPARE(ShowCustomView::shareInstance()->viewTitle(), QStringLiteral("选择时间"));
        // The tags 132 and 142 tell which picker is open, the time picker or the payer picker.
        QCOMPARE(ShowCustomView::shareInstance()->tag(), 132);
        // Row 3 is "一周内", stored as time "3" and later sent as timeFlag 2.
        choose(3);
        QCOMPARE(filter->timeText()->text(), QStringLiteral("一周内"));
        UiProbe::tap(filter->mdButton());
        QCOMPARE(ShowCustomView::shareInstance()->viewTitle(), QStringLiteral("选择消费类型"));
        QCOMPARE(ShowCustomView::shareInstance()->tag(), 142);
        // Row 3 is "你请客", stored as payer "3" and later sent as paymentType 2.
        choose(3);
        QCOMPARE(filter->mdText()->text(), QStringLiteral("你请客"));
        // A picker closed without a choice changes nothing.
        UiProbe::tap(filter->timeButton());
        ShowCustomView::shareInstance()->hideByAnimaDefault();
        // Mimics a picker closed without a choice: the callback gets an empty string and the row
        // keeps "一周内".
        filter->callBackShowCustomViewSelectItems(QString());
        QCOMPARE(filter->timeText()->text(), QStringLiteral("一周内"));
        // The choices are already in the list's map before any confirm.
        QCOMPARE(*list->selectParam(), map({{QStringLiteral("gender"), QStringLiteral("2")}, {QStringLiteral("time"), QStringLiteral("3")},
                                            {QStringLiteral("payer"), QStringLiteral("3")}}));

        // Back: nothing reloads, the choices stay and show again.
        const QString shown = list->webViewURL();
        // Leaving through back must not reload the list.
        filter->backPage();
        settleList();
        QCOMPARE(list->webViewURL(), shown);
        filter = openFilter(list);
        QVERIFY(filter->genderButtons().at(2)->isChecked());
        QCOMPARE(filter->timeText()->text(), QStringLiteral("一周内"));
        QCOMPARE(filter->mdText()->text(), QStringLiteral("你请客"));
        UiProbe::tapBarItem(filter->navigationItem()->rightBarButtonItem());
        settleList();
        // The kept choices follow the same mapping as the "女 一周内 你请客" row of filterResult.
        QCOMPARE(pageParameters(list), map({{QStringLiteral("memberId"), QStringLiteral("7")}, {QStringLiteral("playId"), kPoker},
                                        {QStringLiteral("gender"), QStringLiteral("2")}, {QStringLiteral("timeFlag"), QStringLiteral("2")},
                                        {QStringLiteral("paymentType"), QStringLiteral("2")}}));
    }

    // Each row is as tall as drawn: from the line above it to the line below, every point of
    // the white row takes the tap that opens its picker, the caption's line included.
    void filterRowsAnswerWhole()
    {
        auto *filter = openFilter(openList());
        QVERIFY(filter);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The hit tests are checked against the drawn pixels rather than the widget geometry
        // alone.
        const QImage drawn = env->window().grab().toImage();
        const QColor white(Qt::white);
        for (QPushButton *row : {filter->wfButton(), filter->timeButton(), filter->mdButton()}) {
            // Left of the caption, where nothing but the row is drawn.
            const QPoint middle = row->mapTo(&env->window(), QPoint(3, row->height() / 2));
            int top = middle.y();
            // Walks up and down from the row's middle while pixels stay white, so top and bottom
            // end just inside the lines around the row.
            while (top > 0 && drawn.pixelColor(middle.x(), top - 1) == white)
                --top;
            int bottom = middle.y();
            while (bottom + 1 < drawn.height() && drawn.pixelColor(middle.x(), bottom + 1) == white)
                ++bottom;
            // The drawn white band may be at most 52 px high; the loop below then checks every
            // pixel row in it.
            QVERIFY2(bottom - top + 1 <= 52, qPrintable(QStringLiteral("a row drawn %1 px high").arg(bottom - top + 1)));
            for (int y = top; y <= bottom; ++y)
                QCOMPARE(env->window().childAt(QPoint(middle.x(), y)), row);
        }
        // Taps at y 1 of the payer button, its top edge; row 1 of that picker is "AA制".
        UiProbe::tapAt(filter->mdButton()->mapTo(&env->window(), QPoint(20, 1)));
        QCOMPARE(ShowCustomView::shareInstance()->viewTitle(), QStringLiteral("选择消费类型"));
        choose(1);
        QCOMPARE(filter->mdText()->text(), QStringLiteral("AA制"));
    }

    // A play belongs to the tab it was chosen under: a kept one is named on reopening, and a
    // tab change drops it while the other choices stay.
    void playFollowsTheTab()
    {
        auto *list = openList();
        auto *filter = openFilter(list);
        // The reply is registered before the play picker is pushed, since the picker asks the
        // server as soon as it opens.
        env->server().reply(kPlayType, serverAnswer(plays({{QStringLiteral("p11"), QStringLiteral("掼蛋")}}), QStringLiteral("200"), QString()));
        UiProbe::tap(filter->wfButton());
        settleList();
        auto *picker = top<PY_PlaySearchController>();
        QVERIFY(picker);
        QCOMPARE(picker->playTypeId(), kPoker);
        // The list fills asynchronously from the server reply, so the count is polled.
        QTRY_COMPARE(picker->tableView()->count(), 1);
        // Choosing a play pops the picker and returns the name to the filter.
        UiProbe::tapRow(picker->tableView(), 0);
        settleList();
        QCOMPARE(top<PY_SearchController>(), filter);
        QCOMPARE(filter->wfText()->text(), QStringLiteral("掼蛋"));
        UiProbe::tap(filter->genderButtons().at(1));
        UiProbe::tapBarItem(filter->navigationItem()->rightBarButtonItem());
        settleList();
        // The chosen play is sent as playChildId.
        QCOMPARE(pageParameters(list).value(QStringLiteral("playChildId")), QVariant(QStringLiteral("p11")));

        filter = openFilter(list);
        QCOMPARE(filter->wfText()->text(), QStringLiteral("掼蛋"));
        filter->backPage();
        settleList();

        // Changing the tab reloads with only name, memberId and the new category, even though
        // other choices are kept in the map.
        UiProbe::tap(list->segmentedControlView()->segment(1));
        QCOMPARE(pageParameters(list), map({{QStringLiteral("name"), QString()}, {QStringLiteral("memberId"), QStringLiteral("7")},
                                        {QStringLiteral("playId"), kMahjong}}));
        filter = openFilter(list);
        // The kept play belonged to the poker tab and is dropped, while gender 1 stays checked.
        QVERIFY(filter->wfText()->text().isEmpty());
        QVERIFY(filter->genderButtons().at(1)->isChecked());
        QCOMPARE(filter->playTypeId(), kMahjong);
        UiProbe::tapBarItem(filter->navigationItem()->rightBarButtonItem());
        settleList();
        // Confirming now sends gender without playChildId.
        QCOMPARE(pageParameters(list), map({{QStringLiteral("memberId"), QStringLiteral("7")}, {QStringLiteral("playId"), kMahjong},
                                        {QStringLiteral("gender"), QStringLiteral("1")}}));
    }

    // Matching is a case-sensitive substring test, so "mah" finds nothing and "Mah" finds
    // "Mahjong". The fourth record has no name; it shows as an empty row and only when the text is
    // empty.
    void pickerSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{QStringLiteral("四川麻将"), QStringLiteral("Mahjong"), QStringLiteral("杭州麻将"), QString()};
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("substring of two") << QStringLiteral("麻将") << QStringList{QStringLiteral("四川麻将"), QStringLiteral("杭州麻将")};
        QTest::newRow("case kept") << QStringLiteral("mah") << QStringList();
        QTest::newRow("same case") << QStringLiteral("Mah") << QStringList{QStringLiteral("Mahjong")};
        QTest::newRow("nothing") << QStringLiteral("桥") << QStringList();
    }

    // Plays narrowed by the search text; a record without a name only shows unfiltered.
    void pickerSearch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        // Swaps the array's closing "]" for a nameless fourth record; this works because the
        // compact output has a single "]" and the names contain none.
        env->server().reply(kPlayType, serverAnswer(plays({{QStringLiteral("1"), QStringLiteral("四川麻将")}, {QStringLiteral("2"), QStringLiteral("Mahjong")},
                                                     {QStringLiteral("3"), QStringLiteral("杭州麻将")}})
                                                  .replace(QStringLiteral("]"), QStringLiteral(",{\"id\":\"4\"}]")), QStringLiteral("200"), QString()));
        auto *picker = new PY_PlaySearchController;
        picker->setPlayTypeId(kMahjong);
        navigation->pushViewController(picker, false);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("选择玩法"));
        QTRY_COMPARE(picker->tableView()->count(), 4);
        // The picker asks for plays with its category id as id in v.
        QCOMPARE(env->server().lastRequest(kPlayType).v.toMap(), map({{QStringLiteral("id"), kMahjong}}));
        // The bar is drawn at its height and answers where it is drawn.
        QCOMPARE(picker->search()->height(), EMSearchBar::kHeight);
        UiProbe::tap(picker->search()->textField());
        QVERIFY(picker->search()->textField()->hasFocus());
        // Typed as an input method commits Chinese text.
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QCoreApplication::sendEvent(picker->search()->textField(), &typed);
        QCOMPARE(picker->search()->text(), text);
        QStringList names;
        for (int row = 0; row < picker->tableView()->count(); ++row)
            names.append(picker->tableView()->item(row)->text());
        QCOMPARE(names, shown);
        // The cancel button shows every play again.
        UiProbe::tap(picker->search()->cancelButton());
        QCOMPARE(picker->search()->text(), QString());
        QCOMPARE(picker->tableView()->count(), 4);
    }

    // A notice of "*" means an error image is expected instead of text. An empty notice means no
    // notice is checked. Of the "wrong types" items, only the object gives a row; the number,
    // string and null are skipped.
    void pickerAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("rows");
        QTest::newRow("refused") << serverAnswer(QString(), QStringLiteral("500"), QStringLiteral("类型不存在")) << QStringLiteral("类型不存在") << 0;
        QTest::newRow("not JSON") << QByteArray("<html>") << QStringLiteral("*") << 0;
        QTest::newRow("empty list") << serverAnswer(QStringLiteral("[]"), QStringLiteral("200"), QString()) << QString() << 0;
        QTest::newRow("not a list") << serverAnswer(QStringLiteral("{\"id\":1}"), QStringLiteral("200"), QString()) << QString() << 0;
        QTest::newRow("wrong types") << serverAnswer(QStringLiteral("[1,\"x\",null,{\"id\":5,\"name\":7}]"), QStringLiteral("200"), QString())
                                     << QString() << 1;
    }

    void pickerAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        QFETCH(int, rows);
        env->server().reply(kPlayType, body);
        auto *picker = new PY_PlaySearchController;
        picker->setPlayTypeId(kPoker);
        navigation->pushViewController(picker, false);
        QVERIFY(env->server().waitForRequests(1));
        // The notice may arrive after the request, so both checks poll.
        if (notice == QLatin1String("*"))
            QTRY_COMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
        else if (!notice.isEmpty())
            QTRY_COMPARE(UiProbe::noticeText(), notice);
        // A short wait lets any late rows land before they are counted.
        QTest::qWait(100);
        QCOMPARE(picker->tableView()->count(), rows);
        // Going back without a choice hands nothing to the opener.
        picker->backPage();
        settleList();
        QCOMPARE(navigation->viewControllers().size(), 1);
    }

    // No category id is set, so within 100 ms the picker sends no play-type request at all.
    void pickerWithoutCategoryAsksNothing()
    {
        auto *picker = new PY_PlaySearchController;
        navigation->pushViewController(picker, false);
        QTest::qWait(100);
        QVERIFY(env->server().requests(kPlayType).isEmpty());
    }

    // The invitation counts as one's own when the publisher equals the saved kMember; only then is
    // the report item hidden and the join and chat hints shown. An empty publisher or member id
    // gives neither a toast nor a request.
    void detailGuards_data()
    {
        QTest::addColumn<QString>("publisher");
        QTest::addColumn<QString>("memberId");
        QTest::addColumn<QString>("chatHint");
        QTest::addColumn<QString>("joinHint");
        QTest::addColumn<bool>("reportShown");
        QTest::newRow("own invitation") << kMember << QStringLiteral("7") << QStringLiteral("不能和自己聊天") << QStringLiteral("已加入") << false;
        QTest::newRow("no publisher") << QString() << QStringLiteral("7") << QString() << QString() << true;
        QTest::newRow("no member id") << QStringLiteral("13800000001") << QString() << QString() << QString() << true;
    }

    // Chatting with oneself, joining one's own invitation and joining without ids send nothing.
    void detailGuards()
    {
        QFETCH(QString, publisher);
        QFETCH(QString, memberId);
        QFETCH(QString, chatHint);
        QFETCH(QString, joinHint);
        QFETCH(bool, reportShown);
        auto *detail = openDetail(publisher, memberId);
        QCOMPARE(detail->navigationItem()->rightBarButtonItem() != nullptr, reportShown);
        UiProbe::tap(detail->joinButton());
        // An empty expected hint means no toast is shown.
        QCOMPARE(UiProbe::toastText(), joinHint.isEmpty() ? QString() : joinHint);
        if (!chatHint.isEmpty()) {
            UiProbe::tap(detail->chatButton());
            // Shown once the join's toast has been read, its 2 s.
            if (!joinHint.isEmpty()) {
                QCOMPARE(UiProbe::toastText(), joinHint);
                env->clock().advance(2000);
            }
            QCOMPARE(UiProbe::toastText(), chatHint);
            QCOMPARE(top<Home_PYPublishDetailController>(), detail);
        }
        QTest::qWait(100);
        // In every guarded case, the join endpoint gets no request.
        QVERIFY(env->server().requests(kJoin).isEmpty());
        QCOMPARE(top<Home_PYPublishDetailController>(), detail);
    }

    // A "200" code shows success and pops the detail. "300" with a message shows the prompt image
    // and that message, and the detail stays. A body that is not JSON shows the error image, with
    // no text checked.
    void join_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("pops");
        QTest::newRow("taken") << serverAnswer(QString(), QStringLiteral("200"), QString()) << QStringLiteral("报名成功") << QStringLiteral("success") << true;
        QTest::newRow("refused") << serverAnswer(QString(), QStringLiteral("300"), QStringLiteral("人数已满")) << QStringLiteral("人数已满")
                                 << QStringLiteral("prompt") << false;
        QTest::newRow("not JSON") << QByteArray("oops") << QString() << QStringLiteral("error") << false;
    }

    void join()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        QFETCH(QString, image);
        QFETCH(bool, pops);
        env->server().reply(kJoin, body);
        auto *detail = openDetail(QStringLiteral("13800000001"));
        UiProbe::tap(detail->joinButton());
        QTRY_COMPARE(env->server().requests(kJoin).size(), 1);
        // The join request's v carries memberId, inviteId and flag "1".
        QCOMPARE(env->server().lastRequest(kJoin).v.toMap(),
                 map({{QStringLiteral("memberId"), QStringLiteral("7")}, {QStringLiteral("inviteId"), QStringLiteral("i1")},
                      {QStringLiteral("flag"), QStringLiteral("1")}}));
        QTRY_COMPARE(UiProbe::noticeImage(), image);
        if (!notice.isEmpty())
            QCOMPARE(UiProbe::noticeText(), notice);
        settleList();
        // A pop leaves only the root; otherwise root and detail remain.
        QCOMPARE(navigation->viewControllers().size(), pops ? 1 : 2);
    }

    // A late "报名成功" closes the detail alone: the chat opened over it meanwhile stays on top
    // and leads back to the list. Taps while the request is out send nothing more.
    void lateJoinKeepsThePushedChat()
    {
        // The answer is set up to come late, which leaves time for a second tap and for the chat
        // to open before it lands.
        env->server().reply(kJoin, serverAnswer(QString(), QStringLiteral("200"), QString()), 200, 300);
        // A QPointer keeps the later containment check valid whatever becomes of the popped
        // detail.
        QPointer<Home_PYPublishDetailController> detail = openDetail(QStringLiteral("13800000001"));
        UiProbe::tap(detail->joinButton());
        // This second tap comes while the first request is still out and must not send another.
        UiProbe::tap(detail->joinButton());
        QVERIFY(detail->isJoining());
        UiProbe::tap(detail->chatButton());
        auto *chat = top<ChatViewController>();
        QVERIFY(chat);
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("报名成功"));
        settleList();
        QCOMPARE(env->server().requests(kJoin).size(), 1);
        // The success removes the detail from beneath the chat, leaving root and chat.
        QCOMPARE(navigation->topViewController(), chat);
        QCOMPARE(navigation->viewControllers().size(), 2);
        QVERIFY(!navigation->viewControllers().contains(detail.data()));
        // Popping the chat leads straight back to the list.
        navigation->popViewControllerAnimated(false);
        QCOMPARE(navigation->viewControllers().size(), 1);
    }

    // A refused sign-up lets the member try again.
    void refusedJoinMayBeSentAgain()
    {
        env->server().reply(kJoin, serverAnswer(QString(), QStringLiteral("300"), QStringLiteral("人数已满")));
        auto *detail = openDetail(QStringLiteral("13800000001"));
        UiProbe::tap(detail->joinButton());
        // A refusal clears the joining state, so the next tap sends a second request.
        QTRY_VERIFY(!detail->isJoining());
        UiProbe::tap(detail->joinButton());
        QTRY_COMPARE(env->server().requests(kJoin).size(), 2);
    }

    void chatWithPublisher()
    {
        auto *detail = openDetail(QStringLiteral("13800000001"));
        UiProbe::tap(detail->chatButton());
        auto *chat = top<ChatViewController>();
        QVERIFY(chat);
        // The conversation is keyed by the publisher's login name.
        QCOMPARE(chat->conversation().conversationId, QStringLiteral("13800000001"));
        // No nickname cached: the login name is the title.
        QCOMPARE(chat->title(), QStringLiteral("13800000001"));
    }

    void reportCarriesTheInvitation()
    {
        auto *detail = openDetail(QStringLiteral("13800000001"), QStringLiteral("7"), QStringLiteral("i9"));
        UiProbe::tapBarItem(detail->navigationItem()->rightBarButtonItem());
        auto *report = top<ReportController>();
        QVERIFY(report);
        // The report carries flag 1 and the invite id, not a member id, as opMemeberId.
        QCOMPARE(report->flag(), 1);
        QCOMPARE(report->opMemeberId(), QStringLiteral("i9"));
    }

    // A "userInfo" type opens the profile for its loginName. An empty or missing loginName toasts
    // the member failure even when coordinates are present. Any other type, or none, opens
    // navigation from name, xpiont and ypoint; a numeric ypoint arrives as its text. An empty
    // ypoint or malformed JSON toasts the place failure.
    void detailLinks_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("hint");
        QTest::newRow("member") << QByteArray("{\"type\":\"userInfo\",\"loginName\":\"13800000003\"}") << QStringLiteral("UserProfileViewController")
                                << QStringList{QStringLiteral("13800000003")} << QString();
        QTest::newRow("member without login name, with place")
            << QByteArray("{\"type\":\"userInfo\",\"loginName\":\"\",\"xpiont\":\"120.1\",\"ypoint\":\"30.2\"}") << QString() << QStringList()
            << QStringLiteral("获取个人信息失败");
        QTest::newRow("member, no loginName key") << QByteArray("{\"type\":\"userInfo\"}") << QString() << QStringList()
                                                  << QStringLiteral("获取个人信息失败");
        QTest::newRow("place") << QByteArray("{\"name\":\"西湖牌友会馆\",\"xpiont\":\"120.14812000\",\"ypoint\":30.25961}")
                               << QStringLiteral("GPSNaviViewController")
                               << QStringList{QStringLiteral("西湖牌友会馆"), QStringLiteral("120.14812000"), QStringLiteral("30.25961")} << QString();
        QTest::newRow("place, other type") << QByteArray("{\"type\":\"shop\",\"name\":\"馆\",\"xpiont\":\"1\",\"ypoint\":\"2\"}")
                                           << QStringLiteral("GPSNaviViewController")
                                           << QStringList{QStringLiteral("馆"), QStringLiteral("1"), QStringLiteral("2")} << QString();
        QTest::newRow("place without ypoint") << QByteArray("{\"name\":\"馆\",\"xpiont\":\"120.1\",\"ypoint\":\"\"}") << QString() << QStringList()
                                              << QStringLiteral("获取位置信息失败");
        QTest::newRow("malformed") << QByteArray("{\"name\"") << QString() << QStringList() << QStringLiteral("获取位置信息失败");
    }

    void detailLinks()
    {
        QFETCH(QByteArray, link);
        QFETCH(QString, opened);
        QFETCH(QStringList, values);
        QFETCH(QString, hint);
        auto *detail = openDetail(QStringLiteral("13800000001"));
        detail->handleBridgeMessage(jsonLink(link));
        settleList();
        // When nothing opens, the detail stays on top and shows the row's hint.
        if (opened.isEmpty()) {
            QCOMPARE(top<Home_PYPublishDetailController>(), detail);
            QCOMPARE(UiProbe::toastText(), hint);
            return;
        }
        QCOMPARE(QString::fromLatin1(navigation->topViewController()->metaObject()->className()), opened);
        // At most one of these casts succeeds, the one matching the class checked above.
        if (auto *profile = top<UserProfileViewController>())
            QCOMPARE(profile->username(), values.at(0));
        if (auto *route = top<GPSNaviViewController>()) {
            QCOMPARE(route->mallName(), values.at(0));
            QCOMPARE(route->mallXpoint(), values.at(1));
            QCOMPARE(route->mallYpoint(), values.at(2));
        }
    }

    // An id that needs escaping still loads its own page: the link rule compares with the
    // text that was loaded.
    void detailIdNeedingEscapes()
    {
        // A plain page with the title "detail" stands in as the invitation page, so the test can
        // tell when the load has finished.
        env->server().reply(QStringLiteral("shop/invite/inviteMessage.html"), "<html><title>detail</title></html>", 200, 0, "text/html");
        // The id holds a space, "&", "=" and a non-ASCII character, all of which need escaping in
        // a query.
        auto *detail = openDetail(QStringLiteral("13800000001"), QStringLiteral("7"), QStringLiteral("a b&c=邀"));
        // A real web-view load is awaited, with a 60 s limit.
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(detail), QStringLiteral("detail"), 60000);
        const RecordedRequest request = env->server().lastRequest(QStringLiteral("shop/invite/inviteMessage.html"));
        // The server must get the id back exactly once the query is decoded.
        QCOMPARE(request.query.queryItemValue(QStringLiteral("inviteId"), QUrl::FullyDecoded), QStringLiteral("a b&c=邀"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("memberId")), QStringLiteral("7"));
    }
};

QTEST_MAIN(TestInvitations)
#include "tst_invitations.moc"
