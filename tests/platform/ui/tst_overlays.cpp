/*
 * Tests the in-window overlays: alerts, action sheets, toasts and the waiting indicator. Each test
 * gets a fresh environment whose root is a plain screen holding a button underneath, from y 200 to
 * 300, that counts its taps, so a test can check whether an overlay lets touches through. UiProbe
 * finds, reads and taps the overlays. The toast test drives time with the environment's clock,
 * advanced by hand, so its 2 s limits can be checked to the millisecond.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "tests/support/InkProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Alerts, sheets, toasts and the waiting indicator: in-window overlays a test can find and tap.
class TestOverlays : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    ViewController *screen = nullptr;
    QPushButton *underneath = nullptr;
    int underneathTaps = 0;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        screen = new ViewController;
        // Placed over y 200 to 300, the band that the tapAt points in the alert and toast tests
        // fall into.
        underneath = new QPushButton(QStringLiteral("下面"), screen->view());
        underneath->setGeometry(0, 200, 320, 100);
        underneathTaps = 0;
        // The counter is reset in init, so each test starts with no taps on the button.
        connect(underneath, &QPushButton::clicked, this, [this] { ++underneathTaps; });
        env->window().setRootViewController(screen);
    }

    void cleanup()
    {
        env->window().setRootViewController(nullptr);
        delete screen;
        env.reset();
    }

    void alertButtonOrder_data()
    {
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("cancelIndex");
        // When there is a cancel title it is listed first and cancelIndex is 0; with no cancel
        // title the index is -1.
        QTest::newRow("cancel and one") << "取消" << QStringList{"确定"} << QStringList{"取消", "确定"} << 0;
        QTest::newRow("cancel and two") << "取消" << QStringList{"升级", "忽略"} << QStringList{"取消", "升级", "忽略"}
                                        << 0;
        QTest::newRow("no cancel") << QString() << QStringList{"确定"} << QStringList{"确定"} << -1;
    }

    void alertButtonOrder()
    {
        QFETCH(QString, cancel);
        QFETCH(QStringList, others);
        QFETCH(QStringList, titles);
        QFETCH(int, cancelIndex);

        auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("有新版本"), cancel, others);
        alert->setTag(1001);
        int tapped = -1;
        int tag = 0;
        // alert is captured by value so the handler reads its tag at call time; the tag set before
        // showing must still be there.
        alert->setHandler(this, [&, alert](int index) {
            tapped = index;
            tag = alert->tag();
        });
        alert->show();
        QCOMPARE(UiProbe::alert(), alert);
        QCOMPARE(alert->buttonTitles(), titles);
        QCOMPARE(alert->cancelButtonIndex(), cancelIndex);

        // Taps the last title, so the reported index must be the title count less one; for
        // example, three titles give index 2. The alert must then be gone.
        QVERIFY(UiProbe::tapAlertButton(titles.last()));
        QCOMPARE(tapped, int(titles.size()) - 1);
        QCOMPARE(tag, 1001);
        QCOMPARE(UiProbe::alert(), nullptr);
    }

    void alertBlocksTheScreenAndKeepsItsText()
    {
        auto *alert = new AlertView(QStringLiteral("修改昵称"), QString(), QStringLiteral("取消"), {QStringLiteral("确定")});
        alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
        QString typed;
        // The field is read inside the handler, so the typed text must still be present when the
        // button is tapped.
        alert->setHandler(this, [&typed, alert](int) { typed = alert->textFieldAtIndex(0)->text(); });
        alert->show();
        // Point 10,210 lies on the underneath button; the alert's cover must take the tap instead.
        UiProbe::tapAt(QPoint(10, 210));
        QCOMPARE(underneathTaps, 0);
        alert->textFieldAtIndex(0)->insert(QStringLiteral("牌友"));
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确定")));
        QCOMPARE(typed, QStringLiteral("牌友"));
    }

    void handlerSkippedWhenItsContextIsGone()
    {
        auto *alert = new AlertView(QStringLiteral("提示"), QString(), QStringLiteral("好"), {});
        bool called = false;
        {
            QObject context;
            // The context is destroyed at the end of this block, before the alert is shown; the
            // tap must still find the button but must not call the handler.
            alert->setHandler(&context, [&called](int) { called = true; });
        }
        alert->show();
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("好")));
        QVERIFY(!called);
    }

    void actionSheetOrder()
    {
        auto *sheet = new ActionSheet(QString(), QStringLiteral("取消"), QStringLiteral("删除"),
                                      {QStringLiteral("拍照"), QStringLiteral("相册")});
        int tapped = -1;
        sheet->setHandler(this, [&tapped](int index) { tapped = index; });
        sheet->showInView(screen->view());
        // Sheet order is destructive first, then the others, then cancel last, and indices follow
        // that order, so tapping the third title reports 2.
        QCOMPARE(sheet->buttonTitles(), (QStringList{"删除", "拍照", "相册", "取消"}));
        QCOMPARE(sheet->destructiveButtonIndex(), 0);
        QCOMPARE(sheet->cancelButtonIndex(), 3);
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("相册")));
        QCOMPARE(tapped, 2);
    }

    // A sheet's title reads above its choices whatever the screen's density: its Chinese is
    // drawn at least 13 pixels a character (a title in the desktop's 9-point default came out
    // at 12, smaller still on a low-density screen), with room below it.
    void actionSheetTitleReads()
    {
        auto *sheet = new ActionSheet(QStringLiteral("更换头像"), QStringLiteral("取消"), QString(),
                                      {QStringLiteral("从相册选择"), QStringLiteral("拍照")});
        sheet->showInView(screen->view());
        auto *title = sheet->findChild<QLabel *>(QStringLiteral("actionSheetTitle"));
        QVERIFY(title && title->isVisible());
        QPushButton *choice = nullptr;
        for (QPushButton *button : sheet->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("从相册选择"))
                choice = button;
        QVERIFY(choice);
        const QRect ink = InkProbe::inkBounds(title);
        // The title has four characters, so at 13 px each its ink must be at least 52 px wide.
        QVERIFY2(ink.width() >= 13 * int(title->text().size()), qPrintable(QStringLiteral("drawn %1 px wide").arg(ink.width())));
        // Requires more than 8 px between the bottom of the title's ink and the top edge of the
        // first choice.
        QVERIFY(ink.bottom() + 8 < choice->mapTo(&env->window(), QPoint(0, 0)).y());
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("取消")));
    }

    // Each toast is read in full: a second one waits until the first has been up its 2 s, then
    // stays its own 2 s; one that says what the last one says again is shown once.
    void toastsLetTouchesThroughAndLeaveAfterTwoSeconds()
    {
        // Timeline: the first toast shows at 0 ms. The two empty hints at 500 ms repeat each
        // other, so only one is queued. The first toast leaves at 2000 ms (500 + 1499 + 1), and
        // the queued one shows then and leaves at 4000 ms (1999 + 1 later).
        screen->showHint(QStringLiteral("第一条"));
        env->clock().advance(500);
        screen->showHint(QString());
        screen->showHint(QString());
        // An empty hint still queues a toast, and that toast's text is empty.
        QCOMPARE(UiProbe::toastTexts(), QStringList{"第一条"});

        // 160,250 lies on the underneath button, which must receive the tap through the toast.
        UiProbe::tapAt(QPoint(160, 250));
        QCOMPARE(underneathTaps, 1);

        env->clock().advance(1499);
        QCOMPARE(UiProbe::toastTexts(), QStringList{"第一条"});
        env->clock().advance(1);
        QCOMPARE(UiProbe::toastTexts(), QStringList{""});
        env->clock().advance(1999);
        QCOMPARE(UiProbe::toastTexts(), QStringList{""});
        env->clock().advance(1);
        QVERIFY(UiProbe::toastTexts().isEmpty());
    }

    void waitingIndicatorBlocksOnlyItsView()
    {
        // The test swaps in its own navigation stack and puts screen back as root before deleting
        // the stack, so cleanup finds the usual root.
        auto *navigation = new NavigationController(new ViewController);
        env->window().setRootViewController(navigation);
        auto *top = new ViewController;
        auto *inside = new QPushButton(QStringLiteral("里面"), top->view());
        int insideTaps = 0;
        connect(inside, &QPushButton::clicked, this, [&insideTaps] { ++insideTaps; });
        navigation->pushViewController(top, false);
        inside->setGeometry(0, 0, 320, 100);

        top->showHudInView(top->view(), QString());
        // An indicator with no hint appears as one entry holding an empty string.
        QCOMPARE(UiProbe::waitingHints(top->view()), QStringList{QString()});
        // tapCovered reports that the indicator covers the button, and the button gets no click.
        QVERIFY(UiProbe::tapCovered(inside));
        QCOMPARE(insideTaps, 0);
        // The bar stays usable: back still works.
        auto *back = navigation->navigationBar()->findChild<QWidget *>(QStringLiteral("backButton"));
        QVERIFY(back);
        UiProbe::tap(back);
        // Tapping back pops top even while its indicator is up.
        QCOMPARE(navigation->viewControllers().size(), 1);

        env->window().setRootViewController(screen);
        delete navigation;
    }

    void secondWaitingIndicatorReplacesTheFirst()
    {
        screen->hideHud();  // never shown: nothing happens
        screen->showHudInView(screen->view(), QStringLiteral("登录中..."));
        screen->showHudInView(screen->view(), QStringLiteral("加载中..."));
        // Only the second indicator's hint remains, so showing a new one replaced the first.
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{QStringLiteral("加载中...")});
        screen->hideHud();
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
        // After hiding, nothing covers the screen and the underneath button takes the tap.
        UiProbe::tap(underneath);
        QCOMPARE(underneathTaps, 1);
    }
};

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
