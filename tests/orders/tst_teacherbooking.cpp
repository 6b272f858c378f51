/*
 * Drives the teacher booking page against the environment's fake app server and fake clock. It
 * checks the loaded teacher record, the order request, where the navigation stack ends up, failure
 * notices, and the SMS and call links. Each test starts from init, which saves a signed-in member
 * and pushes a plain teacher page, so the booking page opened by open() sits directly above it and
 * top() shows where a flow left the stack. Server replies are queued per path before the action
 * that uses them, and several replies for one path are consumed in the order queued, which the
 * retry tests rely on. cleanup drops the whole environment, so no page, reply or notice carries
 * into the next test.
 */
#include "core/AppConfig.h"
#include "core/NoticeHUD.h"
#include "orders/Order_PayController.h"
#include "orders/Order_TeacherController.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeMessageComposer.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {
// Paths of the two app-server calls the page makes, fetching the teacher record and creating the
// order; the fake server matches queued replies and recorded requests by these paths.
const QString kTeacherRecord = QStringLiteral("shop/teacher/teacherFindById.ajax");
const QString kTeacherSign = QStringLiteral("shop/teacher/signTeacher.ajax");

// An app-server answer; a map goes into "data" as JSON text, a text as itself.
QVariantMap teacher(const QVariant &price)
{
    // Teacher record served to the page; the id, name and mobile feed the assertions below, and
    // the mobile keeps its dashes so the tests can tell the composer (given it as is) from the
    // sms: and telprompt: links (digits only).
    QVariantMap record{
        {QStringLiteral("id"), QStringLiteral("31")},
        {QStringLiteral("name"), QStringLiteral("陈老师")},
        {QStringLiteral("head"), QStringLiteral("upload/teacher1.png")},
        {QStringLiteral("seekProject"), QStringLiteral("桥牌入门")},
        {QStringLiteral("mobile"), QStringLiteral("139-0000-1111")},
    };
    // An invalid price leaves seekPrice out entirely, which the "no price" row uses to reach the
    // same outcome as a zero price.
    if (price.isValid())
        record.insert(QStringLiteral("seekPrice"), price);
    return record;
}
} // namespace

// The teacher's booking page against the fake app server: the teacher, the order it makes and
// where that leads, and the text message to the teacher.
class TestTeacherBooking : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Owned by env, so it is valid only until cleanup resets the environment.
    NavigationController *navigation = nullptr;
    // QPointer so a page deleted after being popped reads as null instead of dangling; comparisons
    // with top() go through data().
    QPointer<ViewController> teacherPage;
    QPointer<Order_TeacherController> booking;

    // Where a flow has left the stack; every outcome check compares against this.
    ViewController *top() const { return navigation->topViewController(); }

    // The record reply is queued before the controller is created and pushed, so it is waiting
    // when the page asks for teacher 31. The wait on the name label makes sure the record has been
    // applied before a test taps anything; with the default 80 the page shows ¥80.00/次.
    void open(const QVariant &price = 80)
    {
        env->server().reply(kTeacherRecord, serverAnswer(teacher(price)));
        booking = new Order_TeacherController;
        booking->setTeacherId(QStringLiteral("31"));
        navigation->pushViewController(booking, false);
        QTRY_COMPARE(booking->headName()->text(), QStringLiteral("陈老师"));
    }

    // Taps into the remark field, types the text, then taps the footer, so the remark is entered
    // the way a member would before submitting.
    void writeRemark(const QString &text)
    {
        UiProbe::tap(booking->desc());
        booking->desc()->insertPlainText(text);
        UiProbe::tap(booking->footView());
    }

private Q_SLOTS:
    // Fresh environment at the default window size, so widget geometry is the same in every test.
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        // Member id 7 is what ordering expects as memberId in the order request.
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}});
        navigation = env->navigation(QStringLiteral("首页"));
        // A plain page under the booking page; free orders are expected to pop back to exactly
        // this page.
        teacherPage = new ViewController;
        teacherPage->setTitle(QStringLiteral("陈老师详情"));
        navigation->pushViewController(teacherPage, false);
        // Taps and text input need an active window; the QVERIFY stops the test early if
        // activation never happens.
        env->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
    }

    void cleanup() { env.reset(); }

    // The record request carries only the id set in open(), and a price of 80 shows as ¥80.00 both
    // per lesson and as the total; the remark field starts with its placeholder text.
    void pageShowsTheTeacher()
    {
        open();
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("订单确认"));
        QCOMPARE(env->server().lastRequest(kTeacherRecord).v.toMap(), (QVariantMap{{QStringLiteral("id"), QStringLiteral("31")}}));
        QCOMPARE(booking->showProject()->text(), QStringLiteral("桥牌入门"));
        QCOMPARE(booking->showStandard()->text(), QStringLiteral("¥80.00/次"));
        QCOMPARE(booking->totalPrice()->text(), QStringLiteral("共计：¥80.00"));
        QCOMPARE(booking->desc()->toPlainText(), QStringLiteral("请填写备注"));
    }

    // amount is the price handed to payment with two decimals, empty for rows that never reach
    // payment. The number-typed order number checks that the page hands on the same text as
    // created.toString(), and the last two rows answer 200 with empty or absent data.
    void ordering_data()
    {
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QVariant>("created");
        QTest::addColumn<QString>("outcome");  // "pay", "teacher" or "stay"
        QTest::addColumn<QString>("amount");
        QTest::newRow("paid, 80") << QVariant(80) << QStringLiteral("周末") << QVariant(QStringLiteral("201612140001")) << "pay"
                                  << "80.00";
        QTest::newRow("paid, price as text with fen") << QVariant(QStringLiteral("99.99")) << QString()
                                                      << QVariant(QStringLiteral("201612140002")) << "pay" << "99.99";
        QTest::newRow("order number as a number") << QVariant(80) << QString() << QVariant(201612140003.0) << "pay" << "80.00";
        QTest::newRow("free lesson") << QVariant(0) << QString() << QVariant(QStringLiteral("201612140004")) << "teacher" << "";
        QTest::newRow("no price") << QVariant() << QString() << QVariant(QStringLiteral("201612140005")) << "teacher" << "";
        QTest::newRow("200 with empty data") << QVariant(80) << QString() << QVariant(QString()) << "stay" << "";
        QTest::newRow("200 without data") << QVariant(80) << QString() << QVariant() << "stay" << "";
    }

    // "下单成功", then payment with the teacher's hand-off, back to the teacher when free, or
    // nothing more without an order number (and no second order).
    void ordering()
    {
        QFETCH(QVariant, price);
        QFETCH(QString, remark);
        QFETCH(QVariant, created);
        QFETCH(QString, outcome);
        QFETCH(QString, amount);
        open(price);
        if (!remark.isEmpty())
            writeRemark(remark);
        // The order reply's data is created, the order number the page reads back.
        env->server().reply(kTeacherSign, serverAnswer(created));
        UiProbe::tap(booking->submitButton());
        // Exactly one order request, whatever the outcome row.
        QTRY_COMPARE(env->server().requests(kTeacherSign).size(), 1);
        // With no remark written the sent remark must equal an empty string, so the placeholder
        // text never goes out as a remark.
        QCOMPARE(env->server().lastRequest(kTeacherSign).v.toMap(), (QVariantMap{{QStringLiteral("memberId"), QStringLiteral("7")},
                                                                          {QStringLiteral("teacherId"), QStringLiteral("31")},
                                                                          {QStringLiteral("remark"), remark}}));
        // The success notice shows in every row, even those whose answer carries no order number.
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("下单成功"));
        if (outcome == QLatin1String("pay")) {
            // The payment page gets the order number, a fixed order type, a name built from the
            // teacher's name and the price: 80 becomes 80.00, while "99.99" passes unchanged.
            QTRY_VERIFY(qobject_cast<Order_PayController *>(top()));
            const PaymentHandoff handoff = qobject_cast<Order_PayController *>(top())->handoff();
            QCOMPARE((QStringList{handoff.orderNoValue, handoff.orderTypeValue, handoff.orderNameValue, handoff.orderPriceValue}),
                     (QStringList{created.toString(), QStringLiteral("名师订单"), QStringLiteral("预约名师陈老师"), amount}));
            // No prompt before the payment page.
            QCOMPARE(UiProbe::noticeText(), QStringLiteral("下单成功"));
        } else if (outcome == QLatin1String("teacher")) {
            // A zero or missing price needs no payment, so the booking page pops back to the
            // teacher page.
            QCOMPARE(top(), teacherPage.data());
        } else {
            QCOMPARE(top(), booking.data());
            // Without an order number the page stays, but its submit button is disabled, so no
            // second order can follow.
            QVERIFY(!booking->submitButton()->isEnabled());
        }
    }

    // image is the expected notice icon; notice is compared only when non-empty, because
    // unreadable and transport failures have no fixed text in these rows.
    void orderFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("notice");
        QTest::newRow("other code") << serverAnswer(QVariant(), QStringLiteral("300"), QStringLiteral("老师已约满")) << 200
                                    << QStringLiteral("prompt") << QStringLiteral("老师已约满");
        QTest::newRow("unreadable") << QByteArray("{") << 200 << QStringLiteral("error") << QString();
        QTest::newRow("transport") << QByteArray() << 502 << QStringLiteral("error") << QString();
        // kNoAnswer makes the fake server never answer, which the page reports with its timeout
        // text.
        QTest::newRow("no answer") << QByteArray() << FakeAppServer::kNoAnswer << QStringLiteral("error") << QStringLiteral("请求超时，请稍后再试");
    }

    // Shown; the page stays, and the member may try again.
    void orderFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, image);
        QFETCH(QString, notice);
        open();
        // The failing reply is queued first and a good one behind it, so the retry tap makes a
        // real order and proves the page is still usable.
        env->server().reply(kTeacherSign, body, status);
        env->server().reply(kTeacherSign, serverAnswer(QStringLiteral("201612140009")));
        UiProbe::tap(booking->submitButton());
        QTRY_COMPARE(UiProbe::noticeImage(), image);
        if (!notice.isEmpty())
            QCOMPARE(UiProbe::noticeText(), notice);
        QCOMPARE(top(), booking.data());
        // The button stays enabled after a failure, unlike the empty-order-number rows in
        // ordering.
        QVERIFY(booking->submitButton()->isEnabled());
        UiProbe::tap(booking->submitButton());
        QTRY_VERIFY(qobject_cast<Order_PayController *>(top()));
    }

    void quickTapsMakeOneOrder()
    {
        open();
        // The order reply is held back 300 ms, so the request is still open while the click
        // handler is called twice more directly.
        env->server().reply(kTeacherSign, serverAnswer(QStringLiteral("201612140010")), 200, 300);
        UiProbe::tap(booking->submitButton());
        booking->submitButtonClick();
        booking->submitButtonClick();
        QTRY_VERIFY(qobject_cast<Order_PayController *>(top()));
        // An extra 100 ms after the payment page appears gives any late duplicate request time to
        // arrive before counting.
        QTest::qWait(100);
        QCOMPARE(env->server().requests(kTeacherSign).size(), 1);
    }

    // Without the teacher's record no order is made: it is asked for again.
    void noOrderWithoutTheRecord()
    {
        // The first record fetch fails with 500; the good record queued behind it answers the
        // refetch.
        env->server().reply(kTeacherRecord, QByteArray(), 500);
        env->server().reply(kTeacherRecord, serverAnswer(teacher(80)));
        booking = new Order_TeacherController;
        booking->setTeacherId(QStringLiteral("31"));
        navigation->pushViewController(booking, false);
        QTRY_COMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
        // Tapping submit while the record is missing must not send an order request.
        UiProbe::tap(booking->submitButton());
        // Told once the failure before it has been read.
        env->clock().advance(NoticeHUD::selfHideDelay(UiProbe::noticeText()));
        // Only after the fake clock passes the error notice's own hide delay does the
        // missing-record message show.
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("未获取到名师信息，请稍后再试"));
        // The refetch fills in the price from the queued good record.
        QTRY_COMPARE(booking->showStandard()->text(), QStringLiteral("¥80.00/次"));
        QVERIFY(env->server().requests(kTeacherSign).isEmpty());
    }

    // result is the composer's finishing code: 0, 1 and 2 each give their own alert, any other
    // code such as 7 gives none; with no SMS capability the alert comes without the composer ever
    // being asked.
    void message_data()
    {
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("alert");
        QTest::newRow("no SMS") << false << -1 << QStringLiteral("设备没有短信功能");
        QTest::newRow("cancelled") << true << 0 << QStringLiteral("发送取消");
        QTest::newRow("sent") << true << 1 << QStringLiteral("发送成功");
        QTest::newRow("failed") << true << 2 << QStringLiteral("发送失败");
        QTest::newRow("other") << true << 7 << QString();
    }

    // The composer gets the teacher's number and the invitation; its end is told in an alert.
    void message()
    {
        QFETCH(bool, canSend);
        QFETCH(int, result);
        QFETCH(QString, alert);
        // Lives for the whole test; canSend decides whether the device reports SMS capability.
        FakeMessageComposer composer(canSend);
        open();
        UiProbe::tap(booking->sendMessageButton());
        if (!canSend) {
            QVERIFY(composer.requests().isEmpty());
        } else {
            QCOMPARE(composer.requests().size(), 1);
            const MessageComposeRequest &request = composer.requests().first();
            // The composer gets the mobile with its dashes, unlike the links in the desktop and
            // call tests.
            QCOMPARE(request.recipients, QStringList{QStringLiteral("139-0000-1111")});
            QCOMPARE(request.body, QStringLiteral("快来Velmora寻找牌友吧！"));
            QCOMPARE(request.title, QStringLiteral("测试短信"));
            // No alert is up until the composer reports how it ended.
            QVERIFY(!UiProbe::alert());
            composer.finish(result);
        }
        AlertView *shown = UiProbe::alert();
        if (alert.isEmpty()) {
            QVERIFY(!shown);
            return;
        }
        QVERIFY(shown);
        QCOMPARE((QStringList{shown->title(), shown->message()}), (QStringList{QStringLiteral("提示信息"), alert}));
        // Dismissing through the confirm button must succeed, so the alert really offers it.
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确定")));
    }

    void messageOnTheDesktop_data()
    {
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("alert");
        QTest::newRow("a messaging app takes it") << true << QStringLiteral("发送成功");
        QTest::newRow("no handler") << false << QStringLiteral("设备没有短信功能");
    }

    // The desktop's device: an "sms:" link with the teacher's number and the invitation goes to
    // the desktop's handler; only a link it took counts as sent.
    void messageOnTheDesktop()
    {
        QFETCH(bool, handled);
        QFETCH(QString, alert);
        QList<QUrl> handed;
        // Records each link and returns handled, which the page turns into the success alert or
        // the no-SMS alert.
        UrlOpener::shared()->setHandler([&handed, handled](const QUrl &url) {
            handed.append(url);
            return handled;
        });
        open();
        UiProbe::tap(booking->sendMessageButton());
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first().scheme(), QStringLiteral("sms"));
        // Only the digits of the record's mobile, its dashes removed.
        QCOMPARE(handed.first().path(), QStringLiteral("13900001111"));
        // Compared fully decoded, so how the non-ASCII body is percent-encoded does not matter.
        QCOMPARE(QUrlQuery(handed.first()).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                 QStringLiteral("快来Velmora寻找牌友吧！"));
        AlertView *shown = UiProbe::alert();
        QVERIFY(shown);
        QCOMPARE((QStringList{shown->title(), shown->message()}), (QStringList{QStringLiteral("提示信息"), alert}));
        // Clears the handler, whose lambda refers to a local list.
        UrlOpener::shared()->setHandler({});
    }

    // The call button hands the opener exactly one telprompt: link with the mobile's digits only.
    void callButtonDialsTheDigits()
    {
        QList<QUrl> opened;
        UrlOpener::shared()->setHandler([&opened](const QUrl &url) {
            opened.append(url);
            return true;
        });
        open();
        UiProbe::tap(booking->callPhoneButton());
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("telprompt:13900001111"))});
    }
};

// Runs the private slots in declaration order with init and cleanup around each; the moc include
// supplies the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(TestTeacherBooking)
#include "tst_teacherbooking.moc"
