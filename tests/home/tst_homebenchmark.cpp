/*
 * Times HomeController from being set, inside a NavigationController, as the window's root to a
 * painted window, with a stored home page built by cityData and the server answer held back. Each
 * QBENCHMARK iteration builds the stack, flushes layout requests, repaints, then detaches and
 * deletes everything, so no iteration reuses another's views. The hall count read in the loop is
 * checked once afterwards to show the stored copy was really loaded.
 */
#include "core/AppConfig.h"
#include "home/HomeController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

namespace {
// A busy city: five activities, the teacher and twenty halls with full descriptions.
QVariantMap cityData()
{
    // Five activities, with ids "0" to "4" and names and picture paths numbered from 1.
    QVariantList activities;
    for (int i = 0; i < 5; ++i)
        activities.append(QVariantMap{{QStringLiteral("id"), QString::number(i)},
                                      {QStringLiteral("name"), QStringLiteral("周末掼蛋公开赛第%1站").arg(i + 1)},
                                      {QStringLiteral("headUrl"), QStringLiteral("upload/activity%1.jpg").arg(i + 1)}});
    QVariantList halls;
    // Twenty halls with ids 100 to 119. The phone ends in i padded to two digits, so i = 3 ends in
    // "03".
    for (int i = 0; i < 20; ++i)
        halls.append(QVariantMap{{QStringLiteral("id"), QString::number(100 + i)},
                                 {QStringLiteral("name"), QStringLiteral("第%1号牌友会馆").arg(i + 1)},
                                 {QStringLiteral("head"), QStringLiteral("upload/hall%1.jpg").arg(i + 1)},
                                 {QStringLiteral("brandDesc"), QStringLiteral("包间十二间，自动麻将桌与桥牌专区，提供茶饮与简餐，"
                                                                              "每周举办会员赛，适合朋友小聚与公司团建。")},
                                 {QStringLiteral("brandPhone"), QStringLiteral("0571-8765 43%1").arg(i, 2, 10, QLatin1Char('0'))}});
    // A single teacher record, with an introduction long enough to fill its text area.
    const QVariantMap teacher{{QStringLiteral("id"), QStringLiteral("31")},
                              {QStringLiteral("name"), QStringLiteral("李明远")},
                              {QStringLiteral("head"), QStringLiteral("upload/teacher1.jpg")},
                              {QStringLiteral("seekProject"), QStringLiteral("桥牌 · 掼蛋")},
                              {QStringLiteral("present"), QStringLiteral("国家级桥牌裁判，执教十二年，擅长叫牌体系与防守配合，"
                                                                         "带出多名省赛冠军。课程由浅入深，新手也能很快上手。")}};
    // The three keys HomeController reads from the stored home page: activityList, teacher and
    // brandList.
    return {{QStringLiteral("activityList"), activities}, {QStringLiteral("teacher"), teacher}, {QStringLiteral("brandList"), halls}};
}
} // namespace

// From showing the Home tab with a stored "HomePageData" to its first complete paint: the page
// built, the stored copy drawn, the window painted. Reported, not asserted.
class TestHomeBenchmark : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showToFirstPaint()
    {
        // The default window size, so layout and painting work on real dimensions.
        TestEnvironment env(Window::defaultSize());
        // Saved before the page is built, because the page draws the stored copy as it appears.
        AppConfig::saveHomePageData(cityData());
        // The fresh answer stays out: only the stored copy is drawn.
        env.server().reply(QStringLiteral("shop/index.ajax"), QByteArray(), 200, 600000);
        // Overwritten by each iteration; only the last value is checked.
        int halls = 0;
        QBENCHMARK {
            auto *home = new HomeController;
            auto *navigation = new NavigationController(home);
            env.window().setRootViewController(navigation);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            env.window().repaint();
            halls = int(home->brandList().size());
            env.window().setRootViewController(nullptr);
            delete navigation;
        }
        // All twenty halls of the stored copy reached the page.
        QCOMPARE(halls, 20);
    }
};

QTEST_MAIN(TestHomeBenchmark)
#include "tst_homebenchmark.moc"
