/*
 * Exercises the card-hall booking page against a fake app server and a manual clock. Opening the
 * page loads a hall record, which fills the hall name, address, phone, package name, hourly price,
 * total and head image. The plus and minus buttons change the hour count and total, and a remark
 * box shows a placeholder when empty. Submitting sends a sign request built from the saved member
 * id, hall id, package value and remark. The answer then decides between the payment page, the
 * hall page or staying put. Each test pushes the booking page over a fixed home and hall stack
 * built in init.
 */
#include "core/AppColours.h"
#include "core/AppConfig.h"
#include "core/NoticeHUD.h"
#include "core/ServerReply.h"
#include "orders/Order_CardController.h"
#include "orders/Order_PayController.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {
// kRecord is the hall-record request the page makes on load and again when the record is missing.
// kSign is the order request.
const QString kRecord = QStringLiteral("shop/brand/brandFindById.ajax");
const QString kSign = QStringLiteral("shop/brand/signBrand.ajax");

// An app-server answer whose "data" is the JSON text of `data`.
QVariantMap hall(const QVariant &price)
{
    // Builds the record fields the page reads. The package name shown in servicePackage comes from
    // the "棋牌室" key, as pageShowsTheHall checks.
    QVariantMap record{
        {QStringLiteral("id"), QStringLiteral("1")},
        {QStringLiteral("name"), QStringLiteral("西湖牌友会馆")},
        {QStringLiteral("head"), QStringLiteral("upload/hall1.png")},
        {QStringLiteral("address"), QStringLiteral("杭州市西湖区北山街 88 号")},
        {QStringLiteral("brandPhone"), QStringLiteral("0571-8765 4321")},
        {QStringLiteral("棋牌室"), QStringLiteral("四人包间")},
    };
    // An invalid QVariant leaves the price key out entirely, giving the "no price" and "hall
    // without a price" rows.
    if (price.isValid())
        record.insert(QStringLiteral("brandPrice"), price);
    return record;
}

// Makes a real 40×30 PNG in memory, so the head image request returns decodable bytes the page can
// scale and cache.
QByteArray png()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString textColor(QWidget *widget)
{
    // Compares colour names as strings. The placeholder is drawn in the app's secondary text
    // colour and typed text in #000000.
    return widget->palette().color(QPalette::Text).name();
}
} // namespace

// The card-hall booking page: the hall, the hours and the remark, and the order it makes
// against the fake app server, then payment or the way back to the hall.
class TestCardBooking : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    NavigationController *navigation = nullptr;
    QPointer<ViewController> hallPage;
    QPointer<Order_CardController> booking;

    ViewController *top() const { return navigation->topViewController(); }

    // Opens the booking of package 12 at hall 1 and waits for the hall record.
    void open(const QVariant &price = QStringLiteral("12.5"))
    {
        // The reply is queued before the push because the page asks for the record as soon as it
        // is shown.
        env->server().reply(kRecord, serverAnswer(hall(price)));
        booking = new Order_CardController;
        booking->setCardId(QStringLiteral("1"));
        booking->setServicePackageValue(QStringLiteral("12"));
        navigation->pushViewController(booking, false);
        // Waiting on the hall name guarantees the record answer has been applied before a test
        // reads the other fields.
        QTRY_COMPARE(booking->headName()->text(), QStringLiteral("西湖牌友会馆"));
    }

    // As the member writes it: a tap in the field, the text, a tap on the page.
    void writeRemark(const QString &text)
    {
        UiProbe::tap(booking->desc());
        booking->desc()->insertPlainText(text);
        UiProbe::tap(booking->footView());
    }

    // A request sent now arrives after any the page sent before.
    void roundTrip()
    {
        // Used before asserting that no sign request exists. Since this record request arrives
        // after anything sent earlier, an empty sign list afterwards cannot be a request still on
        // its way.
        const qsizetype before = env->server().requests(kRecord).size();
        booking->getCardData();
        QTRY_COMPARE(env->server().requests(kRecord).size(), before + 1);
    }

    void tapTimes(QPushButton *button, int times)
    {
        // Taps one at a time through UiProbe, so disabled buttons ignore the taps just as they
        // would for a member.
        for (int i = 0; i < times; ++i)
            UiProbe::tap(button);
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("memberName"), QStringLiteral("牌友老张")}});
        // Serves the head image with status 200, no delay and an image/png type, at the path the
        // record's head field names.
        env->server().reply(QStringLiteral("upload/hall1.png"), png(), 200, 0, "image/png");
        auto *home = new ViewController;
        home->setTitle(QStringLiteral("首页"));
        // The stack is home then hall page. The booking page goes on top in each test, so the
        // "hall" outcome means one pop.
        navigation = new NavigationController(home);
        env->window().setRootViewController(navigation);
        hallPage = new ViewController;
        hallPage->setTitle(QStringLiteral("西湖牌友会馆详情"));
        navigation->pushViewController(hallPage, false);
        // Fields take the focus only in the active window.
        env->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
    }

    void cleanup()
    {
        // The window gives up its root first. The navigation controller is deleted here and not by
        // the window, before the environment goes.
        env->window().setRootViewController(nullptr);
        delete navigation;
        env.reset();
    }

    void pageShowsTheHall()
    {
        open();
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("订单确认"));
        // The record is asked for with only the hall id, sent as text.
        QCOMPARE(env->server().lastRequest(kRecord).v.toMap(), (QVariantMap{{QStringLiteral("id"), QStringLiteral("1")}}));
        QCOMPARE(booking->headAddr()->text(), QStringLiteral("杭州市西湖区北山街 88 号"));
        QCOMPARE(booking->servicePackage()->text(), QStringLiteral("四人包间"));
        // The price text keeps the record's own form (12.5), while the total below is formatted to
        // two decimals (12.50 for one hour).
        QCOMPARE(booking->packagePrice()->text(), QStringLiteral("¥12.5/小时"));
        QCOMPARE(booking->packagePrice()->palette().color(QPalette::WindowText).name(), QStringLiteral("#009e6f"));
        QCOMPARE(booking->totalPrice()->text(), QStringLiteral("12.50"));
        QCOMPARE(booking->packageCount()->text(), QStringLiteral("1"));
        // The minus button starts disabled because the count starts at 1, the floor.
        QVERIFY(!booking->countReduct()->isEnabled());
        QCOMPARE(booking->desc()->toPlainText(), QStringLiteral("请填写备注"));
        QCOMPARE(textColor(booking->desc()), AppColours::secondaryText().name());
        QTRY_VERIFY(!booking->headImage()->pixmap().isNull());
        QCOMPARE(booking->headImage()->pixmap().size(), booking->headImage()->size());
        // Kept in the image cache for the next visit.
        QVERIFY(!AppConfig::getImageExsit(env->server().baseUrl() + QStringLiteral("upload/hall1.png")).isNull());
    }

    void hourCount_data()
    {
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<int>("plus");
        QTest::addColumn<int>("minus");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("minusEnabled");

        // Two minus taps at one change nothing: the count stays 1 and the total 12.50.
        QTest::newRow("minus at one does nothing") << QVariant(QStringLiteral("12.5")) << 0 << 2 << "1" << "12.50" << false;
        QTest::newRow("three hours") << QVariant(QStringLiteral("12.5")) << 2 << 0 << "3" << "37.50" << true;
        // Three plus taps reach 4. Five minus taps then stop at 1, not -1, and minus is disabled
        // again.
        QTest::newRow("up and down to one") << QVariant(QStringLiteral("12.5")) << 3 << 5 << "1" << "12.50" << false;
        // Three hours at 19.99 must read 59.97 exactly, with no float drift into 59.96 or 59.98.
        QTest::newRow("cents kept exact") << QVariant(QStringLiteral("19.99")) << 2 << 0 << "3" << "59.97" << true;
        // A numeric price of 0.1 over 10 hours totals 1.00. Nine plus taps from 1 give 10.
        QTest::newRow("numeric price") << QVariant(0.1) << 9 << 0 << "10" << "1.00" << true;
        // Without a price the total stays 0.00 while the count still moves (1 + 1 = 2).
        QTest::newRow("no price") << QVariant() << 1 << 0 << "2" << "0.00" << true;
    }

    void hourCount()
    {
        QFETCH(QVariant, price);
        QFETCH(int, plus);
        QFETCH(int, minus);
        QFETCH(QString, count);
        QFETCH(QString, total);
        QFETCH(bool, minusEnabled);
        open(price);
        tapTimes(booking->countAdd(), plus);
        tapTimes(booking->countReduct(), minus);
        QCOMPARE(booking->packageCount()->text(), count);
        QCOMPARE(booking->totalPrice()->text(), total);
        QCOMPARE(booking->countReduct()->isEnabled(), minusEnabled);
        // count() never drops below one, whatever the taps.
        QVERIFY(booking->count() >= 1);
    }

    void remarkPlaceholder()
    {
        open();
        QPlainTextEdit *desc = booking->desc();

        UiProbe::tap(desc);
        QCOMPARE(QApplication::focusWidget(), desc);
        QVERIFY(desc->toPlainText().isEmpty());
        // Focus shows an empty box in black, meaning the placeholder and its grey are gone while
        // editing.
        QCOMPARE(textColor(desc), QStringLiteral("#000000"));
        // A touch elsewhere on the page ends editing: left empty, the placeholder is back.
        UiProbe::tap(booking->footView());
        QVERIFY(QApplication::focusWidget() != desc);
        QCOMPARE(desc->toPlainText(), QStringLiteral("请填写备注"));
        // The placeholder text is never taken as the remark: remark() is empty while the hint
        // shows.
        QCOMPARE(booking->remark(), QString());

        writeRemark(QStringLiteral("靠窗的桌子"));
        QCOMPARE(desc->toPlainText(), QStringLiteral("靠窗的桌子"));
        QCOMPARE(booking->remark(), QStringLiteral("靠窗的桌子"));
        // Editing again keeps what the member wrote.
        UiProbe::tap(desc);
        QCOMPARE(desc->toPlainText(), QStringLiteral("靠窗的桌子"));
    }

    void ordering_data()
    {
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<int>("plus");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QVariantMap>("created");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("outcome");  // "pay", "hall" or "stay"
        QTest::addColumn<QString>("amount");   // handed to the payment page

        const QVariantMap order{{QStringLiteral("orderNo"), QStringLiteral("201605120001")},
                                {QStringLiteral("memberNo"), QStringLiteral("会员编号 VM0001")}};
        // Three hours at 12.5 hand 37.50 to payment. The member number answer is shown after the
        // success text.
        QTest::newRow("paid: three hours at 12.5") << QVariant(QStringLiteral("12.5")) << 2 << QStringLiteral("靠窗") << order
                                                   << "会员编号 VM0001" << "pay" << "37.50";
        // An integer price of 42 for one hour gives 42.00. With no memberNo in the answer, the
        // success text is the last notice.
        QTest::newRow("paid, no member text") << QVariant(42) << 0 << QString()
                                              << QVariantMap{{QStringLiteral("orderNo"), QStringLiteral("201605120002")}}
                                              << "下单成功" << "pay" << "42.00";
        // A price of 0 means nothing to pay, so the page returns to the hall instead of opening
        // payment.
        QTest::newRow("free hall") << QVariant(QStringLiteral("0")) << 1 << QString() << order << "下单成功" << "hall" << "";
        QTest::newRow("hall without a price") << QVariant() << 0 << QString() << order << "下单成功" << "hall" << "";
        // 0.001 rounds to less than a cent, so it is treated like a free hall and goes back to the
        // hall page.
        QTest::newRow("less than a cent") << QVariant(QStringLiteral("0.001")) << 0 << QString() << order << "下单成功" << "hall" << "";
        // An answer without an order number leaves the member on the booking page with the submit
        // button disabled.
        QTest::newRow("no order number") << QVariant(QStringLiteral("12.5")) << 0 << QString()
                                         << QVariantMap{{QStringLiteral("orderNo"), QString()}} << "下单成功" << "stay" << "";
    }

    void ordering()
    {
        QFETCH(QVariant, price);
        QFETCH(int, plus);
        QFETCH(QString, remark);
        QFETCH(QVariantMap, created);
        QFETCH(QString, notice);
        QFETCH(QString, outcome);
        QFETCH(QString, amount);
        open(price);
        tapTimes(booking->countAdd(), plus);
        if (!remark.isEmpty())
            writeRemark(remark);
        // The answer's message is the success text the test expects to see first.
        env->server().reply(kSign, serverAnswer(created, QStringLiteral("200"), QStringLiteral("下单成功")));
        UiProbe::tap(booking->submitButton());
        QTRY_COMPARE(env->server().requests(kSign).size(), 1);
        // memberId comes from the user info saved in init, brandId from setCardId and brandMeals
        // from setServicePackageValue. The remark is an empty string when none was written.
        QCOMPARE(env->server().lastRequest(kSign).v.toMap(), (QVariantMap{{QStringLiteral("memberId"), QStringLiteral("7")},
                                                                          {QStringLiteral("brandId"), QStringLiteral("1")},
                                                                          {QStringLiteral("brandMeals"), QStringLiteral("12")},
                                                                          {QStringLiteral("remark"), remark}}));
        // The order's success is read first; a member number follows it.
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("下单成功"));
        if (notice != QLatin1String("下单成功")) {
            // Advancing the clock by the success notice's own display time makes it hide, so the
            // member-number notice queued after it becomes the current one.
            env->clock().advance(NoticeHUD::selfHideDelay(QStringLiteral("下单成功")));
            QCOMPARE(UiProbe::noticeText(), notice);
        }

        if (outcome == QLatin1String("pay")) {
            auto *pay = qobject_cast<Order_PayController *>(top());
            QVERIFY(pay);
            // The payment page receives the order number from the answer, a fixed order type, a
            // name built from the hall name, and the two-decimal total.
            QCOMPARE(pay->handoff().orderNoValue, created.value(QStringLiteral("orderNo")).toString());
            QCOMPARE(pay->handoff().orderTypeValue, QStringLiteral("牌馆订单"));
            QCOMPARE(pay->handoff().orderNameValue, QStringLiteral("预约牌馆西湖牌友会馆"));
            QCOMPARE(pay->handoff().orderPriceValue, amount);
            QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("确认支付"));
        } else if (outcome == QLatin1String("hall")) {
            QCOMPARE(top(), hallPage.data());
        } else {
            QCOMPARE(top(), booking.data());
            // The order exists: the button makes no second one.
            QVERIFY(!booking->submitButton()->isEnabled());
        }
    }

    void orderFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("image");
        QTest::newRow("other code") << serverAnswer(QVariantMap(), QStringLiteral("500"), QStringLiteral("该时段已约满")) << 200
                                    << QStringLiteral("该时段已约满") << QStringLiteral("prompt");
        QTest::newRow("transport failure") << QByteArray() << 502 << ServerReply::kNoInfoText << QStringLiteral("error");
        QTest::newRow("no answer") << QByteArray() << FakeAppServer::kNoAnswer << QStringLiteral("请求超时，请稍后再试") << QStringLiteral("error");
    }

    void orderFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, notice);
        QFETCH(QString, image);
        open();
        // Two answers are queued in order. The failure answers the first tap, and the order number
        // answers the retry further down.
        env->server().reply(kSign, body, status);
        env->server().reply(kSign, serverAnswer(QVariantMap{{QStringLiteral("orderNo"), QStringLiteral("201605120003")}}));
        UiProbe::tap(booking->submitButton());
        QTRY_VERIFY(!UiProbe::noticeText().isNull());
        // contains() is used because the transport-failure text may carry more than the constant
        // itself.
        QVERIFY2(UiProbe::noticeText().contains(notice), qPrintable(UiProbe::noticeText()));
        QCOMPARE(UiProbe::noticeImage(), image);
        QCOMPARE(top(), booking.data());

        // Nothing was ordered: the member may try again.
        QVERIFY(booking->submitButton()->isEnabled());
        UiProbe::tap(booking->submitButton());
        QTRY_VERIFY(qobject_cast<Order_PayController *>(top()));
        QCOMPARE(env->server().requests(kSign).size(), 2);
    }

    void quickTapsMakeOneOrder()
    {
        open();
        // The answer takes a moment: the second and third taps come while it is out.
        env->server().reply(kSign, serverAnswer(QVariantMap{{QStringLiteral("orderNo"), QStringLiteral("201605120004")}}), 200, 300);
        UiProbe::tap(booking->submitButton());
        UiProbe::tap(booking->submitButton());
        // The third attempt calls the slot directly, bypassing the disabled button, to show the
        // page itself refuses a second order while one is out.
        booking->submitButtonClick();
        QVERIFY(!booking->submitButton()->isEnabled());
        QTRY_VERIFY(qobject_cast<Order_PayController *>(top()));
        roundTrip();
        QCOMPARE(env->server().requests(kSign).size(), 1);
        // Four controllers: home, hall, booking and the single payment page. No second payment
        // page was pushed.
        QCOMPARE(navigation->viewControllers().size(), 4);
    }

    void noOrderWithoutTheHallRecord()
    {
        // The first record load fails with a 500. The queued success answers the reload that the
        // submit tap triggers.
        env->server().reply(kRecord, QByteArray(), 500);
        env->server().reply(kRecord, serverAnswer(hall(QStringLiteral("12.5"))));
        booking = new Order_CardController;
        booking->setCardId(QStringLiteral("1"));
        booking->setServicePackageValue(QStringLiteral("12"));
        navigation->pushViewController(booking, false);
        QTRY_COMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
        // With the record missing, the page holds no hall info, so it has no amount to order with.
        QVERIFY(booking->cardInfo().isEmpty());

        // The amount is unknown: no order, the record is asked for again.
        UiProbe::tap(booking->submitButton());
        // Told once the failure before it has been read.
        env->clock().advance(NoticeHUD::selfHideDelay(UiProbe::noticeText()));
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("未获取到牌馆信息，请稍后再试"));
        QTRY_COMPARE(booking->packagePrice()->text(), QStringLiteral("¥12.5/小时"));
        QCOMPARE(env->server().requests(kRecord).size(), 2);
        QVERIFY(env->server().requests(kSign).isEmpty());
    }

    void noOrderWithoutAHall()
    {
        open();
        // Clearing the hall id after the record loaded means a tap must send nothing and leave the
        // button enabled.
        booking->setCardId(QString());
        UiProbe::tap(booking->submitButton());
        QVERIFY(booking->submitButton()->isEnabled());
        roundTrip();
        QVERIFY(env->server().requests(kSign).isEmpty());
    }

    void callButtonDialsTheDigits()
    {
        QList<QUrl> opened;
        // Captures every URL the page opens and reports it as handled, so no real dialer is
        // started.
        UrlOpener::shared()->setHandler([&opened](const QUrl &url) {
            opened.append(url);
            return true;
        });
        open();
        UiProbe::tap(booking->callPhoneButton());
        // The prompt URL keeps only the digits: "0571-8765 4321" loses its dash and space to
        // become 057187654321.
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("telprompt:057187654321"))});
    }

    void backButtonReturnsToTheHall()
    {
        open();
        // The left bar item pops only the booking page, leaving the hall page on top.
        UiProbe::tapBarItem(booking->navigationItem()->leftBarButtonItem());
        QCOMPARE(top(), hallPage.data());
    }
};

QTEST_MAIN(TestCardBooking)
#include "tst_cardbooking.moc"
