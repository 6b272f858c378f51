/*
 * Exercises the navigation stack, modal presentation and their helpers in a real window. Each test
 * starts from a fresh TestEnvironment whose window shows a NavigationController rooted at a
 * RecordingScreen named A, and cleanup detaches and deletes that controller before the environment
 * goes. RecordingScreen appends name.hook entries to the shared log, so a test clears the log,
 * acts, and then compares the exact order of appearance calls. Screens left only to the stack are
 * expected to go by deferred delete, and flushDeletes forces that before a QPointer is checked for
 * null. The remaining tests measure drawn geometry and ink on the bar, first-frame ordering, tag
 * lookup and load-time sizes.
 */
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/FirstFrame.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/support/InkProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {
// A screen that writes its life-cycle calls to a shared log.
class RecordingScreen : public ViewController {
public:
    // The log pointer is not owned and must outlive the screen, as the fixture's log member does.
    // The title is set to the name so bar tests can read it back.
    RecordingScreen(const QString &name, QStringList *log)
        : m_name(name)
        , m_log(log)
    {
        setTitle(name);
    }

protected:
    // Each hook records only the screen's name and the hook's kind and ignores the animated flag,
    // so tests can compare order but not animation.
    void viewDidLoad() override { m_log->append(m_name + QStringLiteral(".load")); }
    void viewWillAppear(bool) override { m_log->append(m_name + QStringLiteral(".willAppear")); }
    void viewDidAppear(bool) override { m_log->append(m_name + QStringLiteral(".didAppear")); }
    void viewWillDisappear(bool) override { m_log->append(m_name + QStringLiteral(".willDisappear")); }
    void viewDidDisappear(bool) override { m_log->append(m_name + QStringLiteral(".didDisappear")); }

private:
    QString m_name;
    QStringList *m_log;
};

// Runs pending deleteLater requests at once, so a QPointer to an object scheduled for deletion
// reads null right afterwards instead of waiting on the event loop.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class TestNavigation : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Shared with every RecordingScreen. It is cleared in init and again by tests just before the
    // step whose calls they compare.
    QStringList log;
    NavigationController *navigation = nullptr;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        log.clear();
        // Setting this controller as root on the next line shows A, which is what produces
        // rootAppearsWithTheWindow's load, willAppear and didAppear entries.
        navigation = new NavigationController(new RecordingScreen(QStringLiteral("A"), &log));
        env->window().setRootViewController(navigation);
    }

    void cleanup()
    {
        // The controller is detached from the window before it is deleted, and the environment is
        // reset last.
        env->window().setRootViewController(nullptr);
        delete navigation;
        env.reset();
    }

    void rootAppearsWithTheWindow()
    {
        QCOMPARE(log, (QStringList{"A.load", "A.willAppear", "A.didAppear"}));
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("A"));
        // The root has nothing to go back to, so the bar must hold no back button.
        QVERIFY(!navigation->navigationBar()->findChild<QToolButton *>(QStringLiteral("backButton")));
    }

    void pushAndPopCallTheHooksInOrder()
    {
        log.clear();
        QPointer<ViewController> b = new RecordingScreen(QStringLiteral("B"), &log);
        navigation->pushViewController(b, true);
        // Expected interleaving: the new screen loads first, then both will-hooks with the
        // outgoing screen first, then both did-hooks in the same order.
        QCOMPARE(log, (QStringList{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("B"));

        log.clear();
        auto *back = navigation->navigationBar()->findChild<QToolButton *>(QStringLiteral("backButton"));
        QVERIFY(back);
        UiProbe::tap(back);
        // The pop mirrors the push but has no load, because A's view already exists.
        QCOMPARE(log, (QStringList{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
        QCOMPARE(navigation->viewControllers().size(), 1);
        flushDeletes();
        // The stack held the only reference to B, so once deferred deletes are flushed after the
        // pop, B must be gone.
        QVERIFY2(b.isNull(), "a popped screen nobody holds is deleted");
    }

    void heldScreenOutlivesItsPop()
    {
        QPointer<ViewController> b = new ViewController;
        navigation->pushViewController(b, false);
        // While the shared_ptr from hold() lives, the popped screen must survive a flush;
        // resetting it lets the next flush delete the screen.
        std::shared_ptr<void> pending = b->hold();
        navigation->popViewControllerAnimated(false);
        flushDeletes();
        QVERIFY(b);
        pending.reset();
        flushDeletes();
        QVERIFY(b.isNull());
    }

    void stackEditsReleaseWhatLeaves_data()
    {
        // remaining is the stack size after the edit: popToRoot leaves A, popping to b leaves A
        // and b, and setViewControllers leaves A and d.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("remaining");
        QTest::newRow("popToRoot") << "popToRoot" << 1;
        QTest::newRow("popTo second") << "popToSecond" << 2;
        QTest::newRow("setViewControllers") << "set" << 2;
    }

    void stackEditsReleaseWhatLeaves()
    {
        QFETCH(QString, operation);
        QFETCH(int, remaining);
        QPointer<ViewController> b = new ViewController;
        QPointer<ViewController> c = new ViewController;
        QPointer<ViewController> d = new ViewController;
        navigation->pushViewController(b, false);
        navigation->pushViewController(c, false);
        if (operation == QLatin1String("popToRoot"))
            navigation->popToRootViewControllerAnimated(false);
        else if (operation == QLatin1String("popToSecond"))
            navigation->popToViewController(b, false);
        else
            navigation->setViewControllers({navigation->viewControllers().first(), d}, false);
        // c is the only screen above b, so it leaves the stack in every row and must be deleted
        // after the flush.
        QCOMPARE(navigation->viewControllers().size(), remaining);
        flushDeletes();
        QVERIFY(c.isNull());
        // b survives only in the row that pops to it; d is never deleted by the stack.
        QCOMPARE(b.isNull(), operation != QLatin1String("popToSecond"));
        QCOMPARE(d.isNull(), false);
        // In the two pop rows d was never handed to the stack, so the test deletes it itself.
        if (operation != QLatin1String("set"))
            delete d;
    }

    void barItemsAndHiddenBack()
    {
        auto *b = new ViewController;
        b->setTitle(QStringLiteral("详情"));
        int taps = 0;
        auto *share = new BarButtonItem(QStringLiteral("分享"));
        // The action is bound with b as its context; taps counts calls so a single tap can be
        // checked as exactly one call.
        share->setAction(b, [&taps] { ++taps; });
        b->navigationItem()->setRightBarButtonItem(share);
        // With the back button hidden, the only button expected on the bar is the right item's,
        // which is looked up next.
        b->navigationItem()->setHidesBackButton(true);
        navigation->pushViewController(b, false);

        QVERIFY(!navigation->navigationBar()->findChild<QToolButton *>(QStringLiteral("backButton")));
        QToolButton *shareButton = nullptr;
        // The share button is found by its text, as it is not looked up by object name; if several
        // matched, the last one found would win.
        for (auto *button : navigation->navigationBar()->findChildren<QToolButton *>()) {
            if (button->text() == QStringLiteral("分享"))
                shareButton = button;
        }
        QVERIFY(shareButton);
        UiProbe::tap(shareButton);
        QCOMPARE(taps, 1);
        // A title changed after the push must reach the bar without another push.
        b->setTitle(QStringLiteral("新标题"));
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("新标题"));
    }

    void titleSitsOnTheBarsMiddle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("centred");
        // centred is false only for the long title, and that row checks only that the label stays
        // clear of the buttons on both sides.
        QTest::newRow("a back button only") << QStringLiteral("个人信息") << QString() << true;
        QTest::newRow("a right button too") << QStringLiteral("修改昵称") << QStringLiteral("保存") << true;
        // Too long to centre beside the back button: it keeps clear of the buttons instead.
        QTest::newRow("a long title") << QStringLiteral("这是一个很长很长很长很长的页面标题") << QStringLiteral("完成")
                                      << false;
    }

    // Centred on the bar as on a phone, whatever the buttons on either side; never under them.
    void titleSitsOnTheBarsMiddle()
    {
        QFETCH(QString, title);
        QFETCH(QString, right);
        QFETCH(bool, centred);
        auto *b = new ViewController;
        b->setTitle(title);
        if (!right.isEmpty())
            b->navigationItem()->setRightBarButtonItem(new BarButtonItem(right));
        navigation->pushViewController(b, false);
        NavigationBar *bar = navigation->navigationBar();
        // The title is found by its object name navigationTitle, and must become visible before
        // its geometry is read.
        const auto *label = bar->findChild<QLabel *>(QStringLiteral("navigationTitle"));
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible());
        // Maps the label's origin into bar coordinates so its rectangle can be compared with the
        // buttons' geometry.
        const QRect drawn(label->mapTo(bar, QPoint(0, 0)), label->size());
        const QWidget *back = bar->findChild<QToolButton *>(QStringLiteral("backButton"));
        QVERIFY(back);
        // Strict comparisons: the label may not touch the back button on its left or any other
        // button on its right.
        QVERIFY(drawn.left() > back->geometry().right());
        for (const QToolButton *button : bar->findChildren<QToolButton *>()) {
            if (button != back)
                QVERIFY(drawn.right() < button->geometry().left());
        }
        if (centred) {
            // A one-pixel tolerance allows for integer halving; for example, a 320 px bar gives a
            // middle of 160, so a label centre from 159 to 161 passes.
            QVERIFY2(qAbs(drawn.center().x() - bar->width() / 2) <= 1, qPrintable(QString::number(drawn.center().x())));
            QCOMPARE(label->text(), title);
        }
    }

    // A bar's pictures read at a phone's size: their glyphs some 12 px or more, not shrunk to a
    // desktop tool button's.
    void barPicturesReadAtAPhonesSize()
    {
        auto *b = new ViewController;
        b->setTitle(QStringLiteral("牌友小王"));
        b->navigationItem()->setLeftBarButtonItem(new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back")))));
        b->navigationItem()->setRightBarButtonItem(new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("delete")))));
        navigation->pushViewController(b, false);
        const QList<QToolButton *> buttons = navigation->navigationBar()->findChildren<QToolButton *>();
        // Exactly two buttons, the screen's own left and right items: setting a left item must not
        // add a separate back button.
        QCOMPARE(buttons.size(), 2);
        for (QToolButton *button : buttons) {
            QTRY_VERIFY(button->isVisible());
            const QRect ink = InkProbe::inkBounds(button);
            // Measures the drawn pixels, not the widget's size: the larger side of each glyph's
            // ink must reach 12 px.
            QVERIFY2(std::max(ink.width(), ink.height()) >= 12,
                     qPrintable(QStringLiteral("%1 x %2").arg(ink.width()).arg(ink.height())));
        }
        // The back button of a screen that sets none draws the bar's picture at that size too,
        // as large as the screens' own "back".
        const QRect ownBack = InkProbe::inkBounds(buttons.first());
        // ownBack is taken from buttons.first() as the left item's back picture. The screen pushed
        // here sets no left item, so the bar must build its own back button for it.
        navigation->pushViewController(new ViewController, false);
        auto *back = navigation->navigationBar()->findChild<QToolButton *>(QStringLiteral("backButton"));
        QVERIFY(back);
        QTRY_VERIFY(back->isVisible());
        const QRect ink = InkProbe::inkBounds(back);
        // The bar's back picture must match the screen's own back picture within 2 px in both
        // width and height.
        QVERIFY2(qAbs(ink.height() - ownBack.height()) <= 2 && qAbs(ink.width() - ownBack.width()) <= 2,
                 qPrintable(QStringLiteral("%1 x %2 against %3 x %4")
                                .arg(ink.width()).arg(ink.height()).arg(ownBack.width()).arg(ownBack.height())));
    }

    void presentAndDismiss()
    {
        log.clear();
        QPointer<ViewController> modal = new RecordingScreen(QStringLiteral("M"), &log);
        navigation->topViewController()->presentViewController(modal, true);
        // Presenting calls the same hooks as a push, with the top screen A as the one that
        // disappears.
        QCOMPARE(log, (QStringList{"M.load", "A.willDisappear", "M.willAppear", "A.didDisappear", "M.didAppear"}));
        QVERIFY(modal->view()->isVisible());
        // A presented screen covers the whole window rect, bars included.
        QCOMPARE(modal->view()->geometry(), env->window().rect());
        // The modal is reported by the navigation controller, although it was presented from the
        // controller's top screen.
        QCOMPARE(navigation->presentedViewController(), modal.data());

        log.clear();
        bool completed = false;
        modal->dismissViewControllerAnimated(true, [&completed] { completed = true; });
        // Checked straight away with no waiting, so the completion has to run before the animated
        // dismiss call returns.
        QVERIFY(completed);
        QCOMPARE(log, (QStringList{"M.willDisappear", "A.willAppear", "M.didDisappear", "A.didAppear"}));
        flushDeletes();
        QVERIFY(modal.isNull());
    }

    // Work that waits for a first frame runs after everything else that frame set going, the
    // start-up timing's report among them, whichever widget each of them watches.
    void firstFrameWorkAfterTheTimedFrame()
    {
        // A bare top-level widget, not the environment's window, so only the two FirstFrame users
        // react to its first paint.
        QWidget window;
        window.resize(200, 100);
        auto *inner = new QLabel(QStringLiteral("inner"), &window);
        QStringList order;
        // Registered before the timed FirstFrame exists and on a different widget, yet it is
        // expected to run after the timed callback.
        FirstFrame::then(&window, &window, [&order] { order.append(QStringLiteral("work")); });
        QElapsedTimer clock;
        clock.start();
        // The callback ignores the elapsed milliseconds; only its place in the order is checked.
        const FirstFrame timed(inner, clock, [&order](qint64) { order.append(QStringLiteral("timed")); });
        window.show();
        // QTRY keeps polling until the window's first frame has been painted after show.
        QTRY_COMPARE(order, (QStringList{QStringLiteral("timed"), QStringLiteral("work")}));
    }

    void viewsFoundByTag()
    {
        QWidget *view = navigation->topViewController()->view();
        auto *inner = new QWidget(view);
        auto *label = new QLabel(inner);
        // The label sits two levels below the view, so the lookup must search deeper than the
        // view's direct children. An unused tag gives nullptr.
        ViewTag::set(label, 300);
        QCOMPARE(ViewTag::viewWithTag(view, 300), label);
        QCOMPARE(ViewTag::viewWithTag(view, 301), nullptr);
    }

    // A screen is built at the size its container gives it (the window's, less the bars),
    // before viewDidLoad lays it out: never at a new widget's 640 x 480.
    void screensLoadAtTheirSize()
    {
        // Records the view's size at the moment viewDidLoad runs, before any later resize.
        struct Probe : ViewController {
            QSize atLoad;
            void viewDidLoad() override { atLoad = view()->size(); }
        };
        const QSize window = env->window().size();
        // With the bar shown, a screen gets the window less the status bar and bar heights; for
        // example, a 320 x 568 window with a 20 px status bar and a 44 px bar would give 320 x
        // 504.
        const QSize underBar(window.width(), window.height() - NavigationBar::kStatusBarHeight - NavigationBar::kBarHeight);
        auto *pushed = new Probe;
        navigation->pushViewController(pushed, false);
        QCOMPARE(pushed->atLoad, underBar);
        auto *replaced = new Probe;
        // Replacing the whole stack with setViewControllers must size the new screen the same way
        // a push does.
        navigation->setViewControllers({replaced}, false);
        QCOMPARE(replaced->atLoad, underBar);
        // Once the bar is hidden, both pushed and presented screens load at the full window size.
        navigation->setNavigationBarHidden(true);
        auto *bare = new Probe;
        navigation->pushViewController(bare, false);
        QCOMPARE(bare->atLoad, window);
        auto *presented = new Probe;
        bare->presentViewController(presented, false);
        QCOMPARE(presented->atLoad, window);
        // Dismissed without animation, so nothing is left presented when cleanup runs.
        bare->dismissViewControllerAnimated(false);
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
