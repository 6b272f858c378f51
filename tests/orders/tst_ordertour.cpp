#include "core/AppConfig.h"
#include "orders/My_OrderController.h"
#include "orders/Order_CardDetailController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/Window.h"
#include "tests/home/WebEngineTestMain.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QWebEngineView>

#include <functional>

namespace {
QByteArray sampleFile(const QString &path)
{
    QFile file(QStringLiteral(SAMPLE_ROOT "/") + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sample order with another status, as the server would send it.
QByteArray sampleOrder(const QString &status)
{
    QJsonObject answer = QJsonDocument::fromJson(sampleFile(QStringLiteral("shop/order/orderDetail.ajax.json"))).object();
    QJsonObject record = QJsonDocument::fromJson(answer.value(QStringLiteral("data")).toString().toUtf8()).object();
    record.insert(QStringLiteral("status"), status);
    answer.insert(QStringLiteral("data"), QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

void serveSamples(FakeAppServer &server)
{
    server.reply(QStringLiteral("shop/order/index.html"), sampleFile(QStringLiteral("shop/order/index.html")), 200, 0,
                 "text/html; charset=utf-8");
    for (const QString &name : QDir(QStringLiteral(SAMPLE_ROOT "/upload")).entryList(QDir::Files))
        server.reply(QStringLiteral("upload/") + name, sampleFile(QStringLiteral("upload/") + name), 200, 0, "image/jpeg");
}

bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, WebPageProbe::kLoadMs);
}

bool cardDetailShown(NavigationController *navigation, const QString &status)
{
    auto *detail = new Order_CardDetailController;
    detail->setOrderId(QStringLiteral("1001"));
    navigation->pushViewController(detail, false);
    return waitFor([detail, status] {
        const QUrl url = RemoteImageCache::imageURL(detail->headImage());
        return detail->record().text(QStringLiteral("status")) == status && !url.isEmpty()
               && !RemoteImageCache::shared()->memoryImage(url).isNull();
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
            list->reloadDataByItem(1);
            return waitFor([list] {
                return list->webView()->title() == QStringLiteral("我的订单") && UiProbe::waitingHints(list->view()).isEmpty()
                       && WebPageProbe::evaluate(list->webView()->page(), QStringLiteral("document.querySelectorAll('a.order').length")).toInt() == 4;
            });
        }) << Seen([](NavigationController *) { return UiProbe::navigationTitle(); }) << QStringLiteral("我的订单");

        QTest::newRow("card-order-to-pay") << Show([](FakeAppServer &server, NavigationController *navigation) {
            server.reply(QStringLiteral("shop/order/orderDetail.ajax"), sampleOrder(QStringLiteral("0")));
            return cardDetailShown(navigation, QStringLiteral("0"));
        }) << Seen([](NavigationController *navigation) {
            return qobject_cast<Order_CardDetailController *>(navigation->topViewController())->submitButton()->text();
        }) << QStringLiteral("付款");

        QTest::newRow("card-order-done-grown") << Show([](FakeAppServer &server, NavigationController *navigation) {
            server.reply(QStringLiteral("shop/order/orderDetail.ajax"), sampleOrder(QStringLiteral("2")));
            if (!cardDetailShown(navigation, QStringLiteral("2")))
                return false;
            auto *detail = qobject_cast<Order_CardDetailController *>(navigation->topViewController());
            return waitFor([detail] { return detail->scrollView()->height() == detail->view()->height(); });
        }) << Seen([](NavigationController *navigation) {
            return qobject_cast<Order_CardDetailController *>(navigation->topViewController())->rowLabel(QStringLiteral("orderStatu"))->text();
        }) << QStringLiteral("已完成");
    }

    void tour()
    {
        QFETCH(Show, show);
        QFETCH(Seen, seen);
        QFETCH(QString, expected);

        TestEnvironment env(Window::defaultSize());
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}});
        serveSamples(env.server());
        NavigationController *navigation = env.navigation(QStringLiteral("我的"));
        QVERIFY(show(env.server(), navigation));

        const QString path = UiProbe::screenshot(&env.window(), QStringLiteral("tour-orders-") + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(QImage(path).size(), env.window().size());
        QCOMPARE(seen(navigation), expected);
    }
};

VELMORA_WEBENGINE_TEST_MAIN(TestOrderTour)
#include "tst_ordertour.moc"
