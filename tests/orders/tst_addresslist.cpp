/*
 * Drives the delivery address list controller in a test window against a scripted fake server,
 * checking its rows, the requests it sends, how it treats each kind of answer, swipe-to-delete,
 * taps and pull-to-refresh. Each case starts in init, which builds a fresh environment with a
 * saved user and a picker page as the navigation root. Each case then calls open, which scripts
 * the first answer, pushes the list and waits for both initial fetches before clearing the server.
 * The model interleaves its rows: a spacer, the add row, then a spacer before each record, so n
 * records give 2n+2 rows and record k sits at row 2k+3.
 */
#include "core/AppConfig.h"
#include "core/PlaceholderController.h"
#include "core/ServerReply.h"
#include "orders/AddressListController.h"
#include "orders/AddressListModel.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// Path for every list request; gets and deletes both go here and differ in their service
// parameter, as the request checks below show.
const QString kListPage = QStringLiteral("shop/member/MemberAddress.html");

// Builds one server record with a fixed region, sex and floor and a street built from the name.
// The id is a QVariant so a caller can pass a number or a text and check that its type survives a
// round trip.
QVariantMap address(const QVariant &id, const QString &name, const QString &tel = QStringLiteral("13900000000"))
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("receiveName"), name},
            {QStringLiteral("receiveTel"), tel},
            {QStringLiteral("qu"), QStringLiteral("安徽省合肥市蜀山区")},
            {QStringLiteral("address"), name + QStringLiteral("的住处 1 号")},
            {QStringLiteral("sex"), QStringLiteral("先生")},
            {QStringLiteral("floor"), 3}};
}

// Three records in server order; the middle id is a text and the others are numbers, so a delete
// can show the id's type kept. They land at model rows 3, 5 and 7.
const QVariantList kThree = {address(11, QStringLiteral("张三")), address(QStringLiteral("12"), QStringLiteral("李四")),
                             address(13, QStringLiteral("王五"))};

// Receiver names in list order, so whole lists compare as one QStringList.
QStringList names(const QList<QVariantMap> &records)
{
    QStringList out;
    for (const QVariantMap &record : records)
        out.append(record.value(QStringLiteral("receiveName")).toString());
    return out;
}

// The goods order page's part: it takes the picked address.
class AddressPicker : public ViewController, public AddressListControllerDelegate {
public:
    // Appends each address the list hands back, so a case learns whether the delegate was called
    // and with which record.
    void getSelectAddrItem(const QVariantMap &record) override { picked.append(record); }
    QList<QVariantMap> picked;
};
} // namespace

// The delivery address list against the fake app server: rows, requests, answers, delete,
// the delegate.
class TestAddressList : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    NavigationController *navigation = nullptr;
    QPointer<AddressPicker> opener;
    QPointer<AddressListController> list;
    // Requests from set-up and first appearance, saved by open before the server is cleared; the
    // clear also empties the request log, since a case expects no requests right after open.
    QList<RecordedRequest> firstGets;

    FakeAppServer &server() { return env->server(); }
    // Requests recorded for the list page since the last clear.
    QList<RecordedRequest> sent() const { return env->server().requests(kListPage); }

    // Opens the list with `records` as every answer; waits for both first loads.
    void open(const QVariantList &records, bool withDelegate = false)
    {
        // Scripted before the push so both initial fetches find the same answer.
        server().reply(kListPage, serverAnswer(records));
        list = new AddressListController;
        if (withDelegate)
            list->setAddrDelegate(opener.data());
        // Spy attached before the push so it also counts the reset done during set-up.
        QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);
        navigation->pushViewController(list, false);
        // One fetch from set-up and one from the first appearance; QTRY keeps the event loop
        // running until both are sent.
        QTRY_COMPARE(sent().size(), 2);
        // Emptied at set-up, then the two answers.
        QTRY_COMPARE(reset.count(), 3);
        // The list must hold every scripted record once both answers are parsed.
        QCOMPARE(list->addressArray().size(), records.size());
        firstGets = sent();
        // Each case scripts its own answers from here on.
        server().clear();
    }


    // Widget placed in column 0 of a model row; cases find labels and buttons inside it by object
    // name.
    QWidget *cell(int row) const { return list->tableView()->indexWidget(list->model()->index(row, 0)); }

private Q_SLOTS:
    void init()
    {
        // Fresh environment per case, so no server script, window or saved state carries over
        // between cases.
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        // This user id is what each get request sends as memberId.
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}});
        // The picker is the navigation root, so a pop from the list returns to it and its picked
        // list shows any delegate call.
        opener = new AddressPicker;
        opener->setTitle(QStringLiteral("订单确认"));
        navigation = new NavigationController(opener);
        env->window().setRootViewController(navigation);
    }

    void cleanup()
    {
        // The root is cleared before the navigation controller is deleted, and the environment,
        // which holds the window, is destroyed last.
        env->window().setRootViewController(nullptr);
        delete navigation;
        env.reset();
    }

    void cellsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrower") << 320;
        QTest::newRow("wider") << 414;
    }

    // At another window width the address rows are placed again: the edit button at the row's
    // right end, the address across the row.
    void cellsFollowTheWidth()
    {
        QFETCH(int, width);
        open(kThree);
        // Only the width changes; the height stays the window's own.
        QVERIFY(UiProbe::resizeWindow(&env->window(), QSize(width, env->window().height())));
        QCOMPARE(list->tableView()->viewport()->width(), width);
        // Rows 3, 5 and 7 hold the three records.
        for (int row : {3, 5, 7}) {
            auto *edit = cell(row)->findChild<QPushButton *>(QStringLiteral("editButton"));
            // geometry().right() is inclusive, so +1 gives the edge: at width 320 the button ends
            // at x = 319.
            QCOMPARE(edit->geometry().right() + 1, width);
            // The address spans the width less 20, e.g. 300 at 320 and 394 at 414.
            QCOMPARE(cell(row)->findChild<QLabel *>(QStringLiteral("address"))->width(), width - 20);
            QCOMPARE(env->window().childAt(edit->mapTo(&env->window(), edit->rect().center())), list->tableView()->viewport());
        }
    }

    void rows_data()
    {
        QTest::addColumn<QVariantList>("records");
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << QVariantList{} << 2;
        QTest::newRow("three") << kThree << 8;
    }
    void rows()
    {
        QFETCH(QVariantList, records);
        QFETCH(int, rows);
        open(records);
        // Checks the model's consistency (counts, indexes, signals) for the rest of the case and
        // reports failures through QtTest.
        QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("我的收货地址"));
        // 2n+2 rows: no records still leaves the top spacer and the add row (2); three records
        // give 8.
        QCOMPARE(list->model()->rowCount(), rows);
        // Top spacer 10 high, add row 45.
        QCOMPARE(list->tableView()->rowHeight(0), 10);
        QCOMPARE(list->tableView()->rowHeight(1), 45);
        QCOMPARE(cell(1)->findChild<QLabel *>(QStringLiteral("addRowTitle"))->text(), QStringLiteral("新增收货地址"));
        for (int k = 0; k < records.size(); ++k) {
            // Record k sits at row 2k+3 with its spacer just above; k = 2 gives row 7 and spacer
            // row 6.
            const int row = 2 * k + 3;
            QCOMPARE(list->tableView()->rowHeight(row), 60);
            QCOMPARE(list->tableView()->rowHeight(row - 1), 10);
            const QVariantMap record = records.at(k).toMap();
            QCOMPARE(cell(row)->findChild<QLabel *>(QStringLiteral("receiveName"))->text(), record.value(QStringLiteral("receiveName")).toString());
            QCOMPARE(cell(row)->findChild<QLabel *>(QStringLiteral("receiveTel"))->text(), record.value(QStringLiteral("receiveTel")).toString());
            QCOMPARE(cell(row)->findChild<QLabel *>(QStringLiteral("address"))->text(), record.value(QStringLiteral("address")).toString());
            // Edit buttons carry the tag row+100, e.g. 107 for row 7; other cases find them by
            // this tag.
            QCOMPARE(ViewTag::tag(cell(row)->findChild<QPushButton *>(QStringLiteral("editButton"))), row + 100);
        }
        // As drawn in the window: the spacers grey, the add row white.
        const QImage drawn = env->window().grab().toImage();
        // Samples 3 px in from the cell's left edge at half its height, mapped into window
        // coordinates of the grabbed image.
        const auto colourAt = [&](int row) { return drawn.pixelColor(cell(row)->mapTo(&env->window(), QPoint(3, cell(row)->height() / 2))); };
        // Even rows are the spacers.
        for (int row = 0; row < rows; row += 2)
            QCOMPARE(colourAt(row), QColor(0xec, 0xec, 0xec));
        QCOMPARE(colourAt(1), QColor(Qt::white));
        if (records.size() == 3) {
            // RecordRole returns the server record unchanged.
            QCOMPARE(list->model()->index(7, 0).data(AddressListModel::RecordRole).toMap(), kThree.at(2).toMap());
            QVERIFY(ViewTag::viewWithTag(list->tableView(), 107));
        }
    }

    void longTexts_data()
    {
        QTest::addColumn<QString>("tel");
        QTest::addColumn<bool>("telWhole");
        QTest::newRow("mobile number") << QStringLiteral("13800000000") << true;
        QTest::newRow("number with extension") << QStringLiteral("0551-62345678-12345") << true;
        QTest::newRow("number longer than the line") << QStringLiteral("+86 551 6234 5678 转 1234 或 5678") << false;
    }

    // Each line of an address holds its text or ends in "…": a long receiver name stops short
    // of the number, the number stops short of the pencil (whole while it fits beside a
    // quarter of the line), the street at the row's edge.
    void longTexts()
    {
        QFETCH(QString, tel);
        QFETCH(bool, telWhole);
        // A long name and street are chosen to overflow their lines at the default width; the data
        // row sets the number's length.
        QVariantMap record = address(21, QStringLiteral("欧阳娜娜和她的妹妹欧阳菲菲"), tel);
        record.insert(QStringLiteral("address"), QStringLiteral("安徽省合肥市蜀山区长江西路与潜山路交口西南角大铜锣湾广场三号楼一单元"));
        open({record});
        // Screenshot named after the data tag with spaces turned into hyphens.
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("address-list-long-") + QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-'));
        const auto line = [this](const char *name) { return dynamic_cast<ElidingLabel *>(cell(3)->findChild<QLabel *>(QLatin1String(name))); };
        // Each cast must succeed, so all three lines are eliding labels that report the text they
        // actually show.
        QVERIFY(line("receiveName") && line("receiveTel") && line("address"));
        QVERIFY(line("receiveName")->shownText().endsWith(QStringLiteral("…")));
        // At least 5 px must separate the name's right edge from the number.
        QVERIFY(line("receiveName")->geometry().right() < line("receiveTel")->x() - 5);
        // A whole number and a trailing ellipsis exclude each other: a fitting number is shown
        // unchanged, a long one ends in the ellipsis.
        QCOMPARE(line("receiveTel")->shownText() == tel, telWhole);
        QVERIFY(line("receiveTel")->shownText().endsWith(QStringLiteral("…")) != telWhole);
        auto *edit = cell(3)->findChild<QPushButton *>(QStringLiteral("editButton"));
        QVERIFY(line("receiveTel")->geometry().right() < edit->x());
        QVERIFY(line("address")->shownText().endsWith(QStringLiteral("…")));
    }

    void requestsAsTheServerReadsThem()
    {
        open(kThree);
        // Parameters of a get: memberId is the user saved in init, and page is 1.
        const QVariantMap get{{QStringLiteral("service"), QStringLiteral("get")},
                              {QStringLiteral("memberId"), QStringLiteral("7")},
                              {QStringLiteral("page"), QStringLiteral("1")}};
        // Set-up and the first appearance ask once each.
        QCOMPARE(firstGets.size(), 2);
        QCOMPARE(firstGets.at(0).v.toMap(), get);
        QCOMPARE(firstGets.at(1).v.toMap(), get);

        // Ids go back as they came: a number as a number, a text as a text.
        server().reply(kListPage, serverAnswer(QVariant(), QStringLiteral("200")));
        for (int k : {0, 1}) {
            const qsizetype before = sent().size();
            // Row 3 holds the first remaining record: id 11 on the first pass, then "12" once 11
            // is gone.
            UiProbe::swipeRow(list->tableView(), 3);
            QVERIFY(list->swipeToDelete()->deleteButton()->isVisible());
            QCOMPARE(list->swipeToDelete()->deleteButton()->text(), QStringLiteral("删除"));
            UiProbe::tap(list->swipeToDelete()->deleteButton());
            QTRY_COMPARE(sent().size(), before + 1);
            QCOMPARE(sent().last().v.toMap(), (QVariantMap{{QStringLiteral("service"), QStringLiteral("del")},
                                                          {QStringLiteral("id"), kThree.at(k).toMap().value(QStringLiteral("id"))}}));
            // Only the second pass (k = 1) sends a text id; the first sends the number.
            QCOMPARE(sent().last().v.toMap().value(QStringLiteral("id")).typeId() == QMetaType::QString, k == 1);
            // Each success removes one record: 3 becomes 2, then 1.
            QTRY_COMPARE(list->addressArray().size(), 2 - k);
        }
    }

    void spacersAndTheAddRowOfferNoDelete()
    {
        open(kThree);
        // Rows 0 and 2 are spacers and row 1 is the add row.
        for (int row : {0, 1, 2}) {
            UiProbe::swipeRow(list->tableView(), row);
            QVERIFY(!list->swipeToDelete()->deleteButton()->isVisible());
        }
        // Still zero after open's clear, so no delete was sent.
        QCOMPARE(sent().size(), 0);
    }

    void getAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("toast");
        QTest::newRow("200") << serverAnswer(QVariantList{address(21, QStringLiteral("赵六"))}) << 200 << QStringList{QStringLiteral("赵六")}
                             << QString();
        // A code other than 200 shows the server's message and keeps the old list.
        QTest::newRow("other code") << serverAnswer(QVariant(), QStringLiteral("500"), QStringLiteral("请先登录")) << 200
                                    << QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}
                                    << QStringLiteral("请先登录");
        // A code given as the number 200 still counts as success.
        QTest::newRow("code as number") << serverAnswer(QStringLiteral("[{\"id\":5,\"receiveName\":\"钱七\"}]"), 200) << 200
                                        << QStringList{QStringLiteral("钱七")} << QString();
        // A body that is not JSON keeps the list and shows the generic error text.
        QTest::newRow("unreadable") << QByteArray("<html>busy</html>") << 200
                                    << QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}
                                    << QStringLiteral("服务器返回的数据有误，请稍后再试");
        // An empty body with HTTP 502 falls back to the no-info text.
        QTest::newRow("transport") << QByteArray() << 502
                                   << QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}
                                   << ServerReply::kNoInfoText;
        // Code 200 with no data empties the list rather than keeping the old one.
        QTest::newRow("data missing") << serverAnswer(QVariant(), QStringLiteral("200")) << 200 << QStringList{} << QString();
        QTest::newRow("data not a list") << serverAnswer(QStringLiteral("{\"id\":1}"), QStringLiteral("200")) << 200 << QStringList{} << QString();
        // Only entries that are objects become records; the number and the string are skipped.
        QTest::newRow("entries not records") << serverAnswer(QStringLiteral("[1,\"x\",{\"id\":2,\"receiveName\":\"孙八\"}]"), QStringLiteral("200"))
                                             << 200 << QStringList{QStringLiteral("孙八")} << QString();
    }
    void getAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QStringList, shown);
        QFETCH(QString, toast);
        open(kThree);
        // Scripted after open, whose clear removed the earlier answer.
        server().reply(kListPage, body, status);
        const qsizetype before = sent().size();
        list->reloadTableView();
        // The reload sends exactly one get.
        QTRY_COMPARE(sent().size(), before + 1);
        if (toast.isEmpty()) {
            QTRY_COMPARE(names(list->addressArray()), shown);
        } else {
            // Failures wait for the toast, then the list must still hold the three old records.
            QTRY_VERIFY(!UiProbe::toastText().isNull());
            QVERIFY2(UiProbe::toastText().contains(toast, Qt::CaseInsensitive), qPrintable(UiProbe::toastText()));
            QCOMPARE(names(list->addressArray()), shown);
        }
        // The model follows the list: 2n+2 rows, or 2 for an empty list.
        QCOMPARE(list->model()->rowCount(), 2 * shown.size() + 2);
    }

    void deleteAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("toast");
        QTest::newRow("200") << serverAnswer(QVariant(), QStringLiteral("200")) << 200
                             << QStringList{QStringLiteral("张三"), QStringLiteral("王五")} << QStringLiteral("删除成功");
        // A non-200 code keeps all three records and shows the server's message.
        QTest::newRow("other code") << serverAnswer(QVariant(), QStringLiteral("300"), QStringLiteral("地址使用中")) << 200
                                    << QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}
                                    << QStringLiteral("地址使用中");
        QTest::newRow("transport") << QByteArray() << 500
                                   << QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}
                                   << ServerReply::kNoInfoText;
    }
    void deleteAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QStringList, left);
        QFETCH(QString, toast);
        open(kThree);
        server().reply(kListPage, body, status);
        // Row 5 is the middle record, id "12".
        UiProbe::swipeRow(list->tableView(), 5);
        UiProbe::tap(list->swipeToDelete()->deleteButton());
        QTRY_VERIFY(!UiProbe::toastText().isNull());
        QVERIFY2(UiProbe::toastText().contains(toast), qPrintable(UiProbe::toastText()));
        QCOMPARE(names(list->addressArray()), left);
        QCOMPARE(list->model()->rowCount(), 2 * left.size() + 2);
        // The last record's row is 2n+1 and its tag 2n+101. After a successful delete n = 2,
        // giving row 5 tagged 105, so tags follow the shorter list. Otherwise n = 3, giving row 7
        // tagged 107.
        QCOMPARE(ViewTag::tag(cell(2 * left.size() + 1)->findChild<QPushButton *>(QStringLiteral("editButton"))),
                 2 * left.size() + 101);
    }

    // The delete answer comes after a reload changed the list: the record whose id was sent
    // goes, wherever it now is, and nothing goes when the reload dropped it.
    void deleteRacingAReload_data()
    {
        QTest::addColumn<QVariantList>("reloaded");
        QTest::addColumn<QStringList>("left");
        // The reload moves id "12" to the end; the delete still removes it, leaving the other two
        // in their new order.
        QTest::newRow("moved") << QVariantList{address(13, QStringLiteral("王五")), address(11, QStringLiteral("张三")),
                                               address(QStringLiteral("12"), QStringLiteral("李四"))}
                               << QStringList{QStringLiteral("王五"), QStringLiteral("张三")};
        // The reload no longer has id "12", so the late success removes nothing.
        QTest::newRow("dropped") << QVariantList{address(13, QStringLiteral("王五"))} << QStringList{QStringLiteral("王五")};
        // The reload holds only id "12", now at index 0. Index 1, where it was tapped, no longer
        // exists, yet the record is removed by id, leaving an empty list.
        QTest::newRow("now first, list shorter") << QVariantList{address(QStringLiteral("12"), QStringLiteral("李四"))}
                                                 << QStringList{};
    }
    void deleteRacingAReload()
    {
        QFETCH(QVariantList, reloaded);
        QFETCH(QStringList, left);
        open(kThree);
        // The delete's success answer is scripted first, with a further argument of 400 that this
        // case relies on to let the reload's answer, scripted second, land first.
        server().reply(kListPage, serverAnswer(QVariant(), QStringLiteral("200")), 200, 400);
        server().reply(kListPage, serverAnswer(reloaded));
        UiProbe::swipeRow(list->tableView(), 5); // 李四, id "12"
        UiProbe::tap(list->swipeToDelete()->deleteButton());
        list->reloadTableView();
        // The reload's list arrives before the delete's answer.
        QTRY_COMPARE(list->addressArray().size(), reloaded.size());
        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("删除成功"));
        QCOMPARE(names(list->addressArray()), left);
    }

    void tappingAnAddress_data()
    {
        QTest::addColumn<bool>("withDelegate");
        QTest::newRow("goods order page") << true;
        QTest::newRow("profile page") << false;
    }
    void tappingAnAddress()
    {
        QFETCH(bool, withDelegate);
        open(kThree, withDelegate);
        // Spacers take no tap.
        UiProbe::tapRow(list->tableView(), 4);
        // Row 4 is the spacer above the second record.
        QCOMPARE(navigation->topViewController(), list.data());
        // Row 7, the third record, pops back to the picker with or without a delegate; only with
        // one is the record handed over.
        UiProbe::tapRow(list->tableView(), 7);
        QCOMPARE(navigation->topViewController(), opener.data());
        QCOMPARE(opener->picked, withDelegate ? QList<QVariantMap>{kThree.at(2).toMap()} : QList<QVariantMap>{});
    }

    void formsOpenFromTheList()
    {
        open(kThree);
        // Row 1 is the add row.
        UiProbe::tapRow(list->tableView(), 1);
        QTRY_COMPARE(UiProbe::navigationTitle(), QStringLiteral("新建收货地址"));
        navigation->popViewControllerAnimated(false);
        // The right bar button opens the same new-address form.
        UiProbe::tapBarItem(list->navigationItem()->rightBarButtonItem());
        QTRY_COMPARE(UiProbe::navigationTitle(), QStringLiteral("新建收货地址"));
        navigation->popViewControllerAnimated(false);
        // Tag 105 is the edit button of row 5, the middle record, which opens the edit form.
        UiProbe::tap(qobject_cast<QWidget *>(ViewTag::viewWithTag(list->tableView(), 105)));
        QTRY_COMPARE(UiProbe::navigationTitle(), QStringLiteral("修改收货地址"));
    }

    // Every return to the list fetches it again.
    void reloadsOnEveryAppearance()
    {
        open(kThree);
        const qsizetype before = sent().size();
        // Opening the add form and popping back makes the list appear again.
        UiProbe::tapRow(list->tableView(), 1);
        navigation->popViewControllerAnimated(false);
        // Exactly one new request.
        QTRY_COMPARE(sent().size(), before + 1);
        QCOMPARE(sent().last().v.toMap().value(QStringLiteral("service")).toString(), QStringLiteral("get"));
    }

    // A pull empties the list at once and asks again.
    void pullToRefresh()
    {
        open(kThree);
        // Scripted with a further argument of 300. The checks right after the drag expect the list
        // still empty, so this answer must not have arrived by then.
        server().reply(kListPage, serverAnswer(QVariantList{address(31, QStringLiteral("周九"))}), 200, 300);
        const QRect rect = list->tableView()->visualRect(list->model()->index(1, 0));
        const QPoint from = list->tableView()->viewport()->mapTo(&env->window(), rect.center());
        // Starts at the add row's centre and drags 20 px past the trigger distance.
        UiProbe::drag(from, from + QPoint(0, PullRefreshView::triggerDistance + 20));
        // The pull empties the list at once, leaving only the spacer and the add row.
        QCOMPARE(list->addressArray().size(), 0);
        QCOMPARE(list->model()->rowCount(), 2);
        // The header is not left in its refreshing state while the new fetch runs.
        QVERIFY(!list->refreshHeader()->isRefreshing());
        QTRY_COMPARE(names(list->addressArray()), QStringList{QStringLiteral("周九")});
        QCOMPARE(navigation->topViewController(), list.data());
    }
};

QTEST_MAIN(TestAddressList)
#include "tst_addresslist.moc"
