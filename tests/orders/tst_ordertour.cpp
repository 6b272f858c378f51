/*
 * Renders the order screens from the sample server's data, verifies each screenshot and then
 * checks one visible text. Each data row pairs a Show step with a Seen step and the text expected.
 * Show queues the server answers, pushes a screen and waits until it is ready, returning false on
 * timeout. Seen reads a value from the top screen. tour builds a fresh environment for each row,
 * saves member id 7 and serves the sample list page and every upload picture before running Show.
 */
#include "core/AppConfig.h"
#include "orders/My_OrderController.h"
#include "orders/Order_ApplyRefundController.h"
#include "orders/Order_CardDetailController.h"
#include "orders/Order_EvaluationController.h"
#include "orders/Order_MallController.h"
#include "orders/Order_MallDetailController.h"
#include "orders/Order_TeacherController.h"
#include "orders/Order_TeacherDetailController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/Window.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <functional>

namespace {
// The sample server's answer for one order, as it chooses it by the order's id.
QByteArray sampleOrder(const QString &id)
{
    // Answers with the sample file's entry chosen by the order id passed in.
    return TestPaths::sampleChoice(QStringLiteral("shop/order/orderDetail.ajax.json"), id);
}

QByteArray sampleAnswer(const QString &path)
{
    // Appends ".json" to the server path to find the sample file.
    return TestPaths::sampleFile(path + QStringLiteral(".json"));
}

void serveSamples(FakeAppServer &server)
{
    server.reply(QStringLiteral("shop/order/index.html"), TestPaths::sampleFile(QStringLiteral("shop/order/index.html")), 200, 0,
                 "text/html; charset=utf-8");
    // Serves each file in the sample upload folder at "upload/<name>" as image/jpeg, whatever its
    // extension.
    for (const QString &name : QDir(TestPaths::sampleRoot() + QStringLiteral("/upload")).entryList(QDir::Files))
        server.reply(QStringLiteral("upload/") + name, TestPaths::sampleFile(QStringLiteral("upload/") + name), 200, 0, "image/jpeg");
}

bool waitFor(const std::function<bool()> &condition)
{
    // Waits up to WebPageProbe::kLoadMs and returns false on timeout, so Show can report a screen
    // that never got ready.
    return QTest::qWaitFor(condition, WebPageProbe::kLoadMs);
}

// Sets the id before the push so that it is in place when the detail screen starts. Returns true
// once the record's status text equals the one expected and the head picture is present.
bool detailShown(NavigationController *navigation, OrderDetailController *detail, const QString &id, const QString &status)
{
    detail->setOrderId(id);
    navigation->pushViewController(detail, false);
    return waitFor([detail, status] {
        // Through the remote-image cache, or the app's own for the goods picture.
        const QUrl url = RemoteImageCache::imageURL(detail->headImage());
        // An empty cache URL means the picture is set directly, so the label's pixmap is checked;
        // otherwise the picture must be in the remote-image cache's memory.
        const bool pictured = url.isEmpty() ? !detail->headImage()->pixmap().isNull()
                                            : !RemoteImageCache::shared()->memoryImage(url).isNull();
        return detail->record().text(QStringLiteral("status")) == status && pictured;
    });
}
} // namespace

// The order road's screens rendered to PNG under the build's test output, from the sample
// server's answers, pages and pictures.
class TestOrderTour : public QObject {
    Q_OBJECT

    using Show = std::function<bool(FakeAppServer &server, NavigationController *navigation)>;
    using Seen = std::function<QString(NavigationController *navigation)>;

private Q_SLOTS:
    void tour_data()
    {
        QTest::addColumn<Show>("show");
        QTest::addColumn<Seen>("seen");
        QTest::addColumn<QString>("expected");

        QTest::newRow("order-list") << Show([](FakeAppServer &, NavigationController *navigation) {
            auto *list = new My_OrderController;
            navigation->pushViewController(list, false);
            // Switches to segment 1 straight after the push. Readiness needs the sample page's
            // title, no waiting hint, and four "a.order" elements on the page.
            list->reloadDataByItem(1);
            return waitFor([list] {
                return WebPageProbe::title(list) == QStringLiteral("我的订单") && UiProbe::waitingHints(list->view()).isEmpty()
                       && WebPageProbe::evaluate(list, QStringLiteral("document.querySelectorAll('a.order').length")).toInt() == 4;
            });
        }) << Seen([](NavigationController *) { return UiProbe::navigationTitle(); }) << QStringLiteral("我的订单");

        QTest::newRow("card-order-to-pay") << Show([](FakeAppServer &server, NavigationController *navigation) {
            server.reply(QStringLiteral("shop/order/orderDetail.ajax"), sampleOrder(QStringLiteral("1001")));
            // The sample order 1001 has status "0", and for it the card detail's button reads
            // "付款".
            return detailShown(navigation, new Order_CardDetailController, QStringLiteral("1001"), QStringLiteral("0"));
        }) << Seen([](NavigationController *navigation) {
            return qobject_cast<Order_CardDetailController *>(navigation->topViewController())->submitButton()->text();
        }) << QStringLiteral("付款");

        QTest::newRow("card-order-done-grown") << Show([](FakeAppServer &server, NavigationController *navigation) {
            server.reply(QStringLiteral("shop/order/orderDetail.ajax"), sampleOrder(QStringLiteral("1004")));
            if (!detailShown(navigation, new Order_CardDetailController, QStringLiteral("1004"), QStringLiteral("2")))
                return false;
            auto *detail = qobject_cast<Order_CardDetailController *>(navigation->topViewController());
            // After loading, waits until the scroll area has grown to the full height of the view
            // before the screenshot is taken.
            return waitFor([detail] { return detail->scrollView()->height() == detail->view()->height(); });
        }) << Seen([](NavigationController *navigation) {
            return qobject_cast<Order_CardDetailController *>(navigation->topViewController())->rowLabel(QStringLiteral("orderStatu"))->text();
        }) << QStringLiteral("已完成");

        QTest::newRow("teacher-order-paid") << Show([](FakeAppServer &server, NavigationController *navigation) {
            server.reply(QStringLiteral("shop/order/orderDetail.ajax"), sampleOrder(QStringLiteral("2002")));
            // Uses sample order 2002 with status "1"; Seen reads the row keyed "addr".
            return detailShown(navigation, new Order_TeacherDetailController, QStringLiteral("2002"), QStringLiteral("1"));
        }) << Seen([](NavigationController *navigation) {
            return qobject_cast<OrderDetailController *>(navigation->topViewController())->rowLabel(QStringLiteral("addr"))->text();
        }) << QStringLiteral("杭州市上城区河坊街 5 号 2 楼");

        QTest::newRow("goods-order-received") << Show([](FakeAppServer &server, NavigationController *navigation) {
            server.reply(QStringLiteral("shop/order/orderDetail.ajax"), sampleOrder(QStringLiteral("3003")));
            // Uses sample goods order 3003 with status "3", for which the button reads "评价".
            return detailShown(navigation, new Order_MallDetailController, QStringLiteral("3003"), QStringLiteral("3"));
        }) << Seen([](NavigationController *navigation) {
            return qobject_cast<OrderDetailController *>(navigation->topViewController())->submitButton()->text();
        }) << QStringLiteral("评价");

        QTest::newRow("teacher-booking") << Show([](FakeAppServer &server, NavigationController *navigation) {
            // The teacher answer is chosen by teacher id 31; the screen is ready once its head
            // picture has loaded.
            server.reply(QStringLiteral("shop/teacher/teacherFindById.ajax"),
                         TestPaths::sampleChoice(QStringLiteral("shop/teacher/teacherFindById.ajax.json"), QStringLiteral("31")));
            auto *booking = new Order_TeacherController;
            booking->setTeacherId(QStringLiteral("31"));
            navigation->pushViewController(booking, false);
            return waitFor([booking] { return !booking->headImage()->pixmap().isNull(); });
        }) << Seen([](NavigationController *navigation) {
            return qobject_cast<Order_TeacherController *>(navigation->topViewController())->totalPrice()->text();
        }) << QStringLiteral("共计：¥80.00");

        QTest::newRow("goods-booking") << Show([](FakeAppServer &, NavigationController *navigation) {
            auto *order = new Order_MallController;
            // Nothing is asked of the server: the product is set by hand, and the expected price
            // is 9.9 × 3 = 29.70.
            order->setProductId(QStringLiteral("7"));
            order->setProductName(QStringLiteral("竹制麻将牌"));
            order->setProductPrice(QStringLiteral("9.9"));
            order->setProductCount(QStringLiteral("3"));
            navigation->pushViewController(order, false);
            // The address arrives as if returned from the address picker, and Show returns true at
            // once.
            order->getSelectAddrItem({{QStringLiteral("id"), QStringLiteral("5")},
                                      {QStringLiteral("receiveName"), QStringLiteral("张三")},
                                      {QStringLiteral("receiveTel"), QStringLiteral("13800000000")},
                                      {QStringLiteral("address"), QStringLiteral("浙江省杭州市西湖区文三路 1 号")}});
            return true;
        }) << Seen([](NavigationController *navigation) {
            return qobject_cast<Order_MallController *>(navigation->topViewController())->priceLab()->text();
        }) << QStringLiteral("29.70");

        QTest::newRow("refund") << Show([](FakeAppServer &, NavigationController *navigation) {
            // Only ids are set; the screen needs no answer to be drawn.
            auto *refund = new Order_ApplyRefundController;
            refund->setOrderId(QStringLiteral("1002"));
            refund->setApplyMemberId(QStringLiteral("1"));
            navigation->pushViewController(refund, false);
            return true;
        }) << Seen([](NavigationController *) { return UiProbe::navigationTitle(); }) << QStringLiteral("申请退款");

        QTest::newRow("evaluation-two-photos") << Show([](FakeAppServer &server, NavigationController *navigation) {
            // Gives each upload the sample answer so that both picked photos can finish uploading.
            server.reply(QStringLiteral("file/uploadImgFile.ajax"), sampleAnswer(QStringLiteral("file/uploadImgFile.ajax")));
            auto *evaluation = new Order_EvaluationController;
            evaluation->setOrderType(QStringLiteral("0"));
            evaluation->setOrderId(QStringLiteral("1003"));
            evaluation->setMainId(QStringLiteral("2"));
            navigation->pushViewController(evaluation, false);
            UiProbe::tap(evaluation->star(3));
            evaluation->evaluation()->setText(QStringLiteral("环境很好，老板很热情，下次还来。"));
            QList<ImagePickerItem> photos;
            for (const QString &name : {QStringLiteral("hall2.jpg"), QStringLiteral("activity1.jpg")}) {
                ImagePickerItem item;
                // Each photo is decoded from a sample upload file.
                item.originalImage = QImage::fromData(TestPaths::sampleFile(QStringLiteral("upload/") + name));
                photos.append(item);
            }
            // Called with a null picker, as if picking had finished; the wait then lasts until no
            // upload is in progress.
            evaluation->imagePickerDidFinishPicking(nullptr, photos);
            // The toast of the pick has gone by the time the uploads are stored.
            return waitFor([evaluation] { return evaluation->uploadsUnderWay() == 0; });
        }) << Seen([](NavigationController *navigation) {
            return QString::number(qobject_cast<Order_EvaluationController *>(navigation->topViewController())->photoViews().size());
        }) << QStringLiteral("2");
    }

    void tour()
    {
        QFETCH(Show, show);
        QFETCH(Seen, seen);
        QFETCH(QString, expected);

        // Local to the row, so each row's environment is destroyed when tour returns.
        TestEnvironment env(Window::defaultSize());
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}});
        serveSamples(env.server());
        NavigationController *navigation = env.navigation(QStringLiteral("我的"));
        // A row whose Show timed out fails here, before any screenshot is taken.
        QVERIFY(show(env.server(), navigation));

        // The screenshot name is the row tag with a prefix, for example "tour-orders-refund".
        VELMORA_VERIFY_SCREEN(&env.window(), QStringLiteral("tour-orders-") + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(seen(navigation), expected);
    }
};

QTEST_MAIN(TestOrderTour)
#include "tst_ordertour.moc"
