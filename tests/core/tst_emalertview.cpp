/*
 * Exercises the static EMAlertView::showAlertWithTitle inside a window rebuilt for each test: init
 * makes an environment, puts an empty view controller at the window's root and shows it, and
 * cleanup detaches and deletes that controller before dropping the environment. Each test makes
 * the call, finds the shown alert through UiProbe, taps one of its buttons by title, and checks
 * which index reached the block. It then flushes deferred deletes to prove the alert has gone.
 */
#include "core/EMAlertView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QTest>

// The block alert: what it shows and which index reaches the block.
class TestEMAlertView : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    ViewController *screen = nullptr;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        screen = new ViewController;
        env->window().setRootViewController(screen);
        env->window().show();
    }

    void cleanup()
    {
        env->window().setRootViewController(nullptr);
        delete screen;
        env.reset();
    }

    // With no cancel title and no other titles there is nothing to press. The call returns null,
    // no alert is found on screen, and the block is never run.
    void nothingToPressShowsNothing()
    {
        bool called = false;
        QCOMPARE(EMAlertView::showAlertWithTitle(QStringLiteral("t"), QStringLiteral("m"), [&](int, EMAlertView *) { called = true; },
                                                 QString(), {}),
                 nullptr);
        QCOMPARE(UiProbe::alert(), nullptr);
        QVERIFY(!called);
    }

    // Worked from the rows: with cancel "取消" and others {"一", "二"}, the cancel is 0 and "二" is 2.
    // Without a cancel, "二" is 1. So the other buttons count from 1 when a cancel exists and from
    // 0 when none does.
    void indexes_data()
    {
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<int>("index");
        const QStringList two = {QStringLiteral("一"), QStringLiteral("二")};
        QTest::newRow("cancel pressed") << QStringLiteral("取消") << two << QStringLiteral("取消") << 0;
        QTest::newRow("second other after a cancel") << QStringLiteral("取消") << two << QStringLiteral("二") << 2;
        QTest::newRow("second other without a cancel") << QString() << two << QStringLiteral("二") << 1;
        QTest::newRow("cancel only") << QStringLiteral("确定") << QStringList() << QStringLiteral("确定") << 0;
    }

    void indexes()
    {
        QFETCH(QString, cancel);
        QFETCH(QStringList, others);
        QFETCH(QString, pressed);
        QFETCH(int, index);
        QList<int> indexes;
        // A QPointer, so the check after the flush can see that the view handed to the block has
        // been deleted.
        QPointer<EMAlertView> shown;
        EMAlertView *alert = EMAlertView::showAlertWithTitle(
            QStringLiteral("标题"), QStringLiteral("内容"),
            [&](int i, EMAlertView *view) {
                indexes.append(i);
                shown = view;
            },
            cancel, others);
        QVERIFY(alert);
        QCOMPARE(UiProbe::alert(), alert);
        QCOMPARE(alert->title(), QStringLiteral("标题"));
        QCOMPARE(alert->message(), QStringLiteral("内容"));
        QVERIFY(UiProbe::tapAlertButton(pressed));
        QCOMPARE(indexes, QList<int>{index});
        QCOMPARE(shown.data(), alert);
        // The alert goes, and its block with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shown.isNull());
    }

    void noBlockClosesNormally()
    {
        // An empty block and no other titles: the alert must still close on its single button and
        // be deleted.
        QPointer<EMAlertView> alert =
            EMAlertView::showAlertWithTitle(QStringLiteral("t"), QString(), {}, QStringLiteral("ok"), {});
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("ok")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alert.isNull());
        QCOMPARE(UiProbe::alert(), nullptr);
    }
};

QTEST_MAIN(TestEMAlertView)
#include "tst_emalertview.moc"
