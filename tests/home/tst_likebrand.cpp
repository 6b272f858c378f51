/*
 * Tests the favourite card-type sheet, a shared instance reached through shareInstance, by filling
 * it from id/name records, showing it on a fake clock and driving it with taps and drags. Each
 * test builds a fresh TestEnvironment and Listener in init. open() fills the sheet, wires the
 * delegate and shows it, then runs the clock past the slide so that taps land on a panel at rest.
 * Answers reach the Listener only through the delegate call, and the tests read them back as the
 * list of strings handed over.
 */
#include "home/Tool_LikeBrand.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QPushButton>
#include <QTest>

namespace {
// Builds one record per id with the keys the sheet reads, naming each "牌类" followed by the id;
// button() finds buttons by that same name, so the two must stay in step.
QVariantList types(const QStringList &ids)
{
    QVariantList items;
    for (const QString &id : ids)
        items.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("牌类%1").arg(id)}});
    return items;
}

// Records every selection string the sheet hands back, in order, so a test can check both what was
// sent and how many times it was sent.
class Listener : public QObject, public ToolLikeBrandDelegate {
public:
    QStringList answers;
    void callBackToolLikeBrandSelectItems(const QString &selectItems) override { answers.append(selectItems); }
};
} // namespace

// The favourite card-type sheet: what ticking gives, how it comes up and goes, the dimming's
// answer, the drag that closes without one, and a delegate that has gone.
class TestLikeBrand : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<Listener> listener;

    Tool_LikeBrand *sheet() const { return Tool_LikeBrand::shareInstance(); }
    // The window height is also the panel's off-screen top: 568 with the size set in init.
    int H() const { return env->window().height(); }

    // Fills, wires and shows the sheet in that order, then runs the clock 200 ms per row plus 200.
    // That is 800 ms for three rows, the full slide the panel test measures, and 400 ms for one
    // row.
    Tool_LikeBrand *open(const QStringList &ids, const QString &selected)
    {
        Tool_LikeBrand *shown = sheet()->setShowContentViewByArray(types(ids), selected);
        shown->setToolLikeBrandDelegate(listener.get());
        shown->showByAnimaDefault();
        env->clock().advance(200 * ids.size() + 200);
        return shown;
    }

    // Returns null when no button carries the name, so a test that taps a missing id fails on the
    // null instead of tapping some other button.
    QPushButton *button(const QString &id) const
    {
        for (QPushButton *b : sheet()->buttons()) {
            if (b->text() == QStringLiteral("牌类%1").arg(id))
                return b;
        }
        return nullptr;
    }

    // A point near the top of the 320-wide window, well above the panel's resting top of 343 for
    // three rows, so it lands on the dimming.
    void tapDimming() { UiProbe::tapAt(QPoint(160, 20)); }

private Q_SLOTS:
    void init()
    {
        // Places are worked out on a 320 x 568 phone.
        env = std::make_unique<TestEnvironment>(QSize(320, 568));
        listener = std::make_unique<Listener>();
    }

    void cleanup()
    {
        listener.reset();
        env.reset();
    }

    // Answers join the ticked ids in tap order, each followed by a comma. Preselected strings use
    // the same form and decide which buttons start ticked.
    void selectionText_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("preselected");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<QString>("answer");

        const QStringList three{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        // Nothing is preselected; tapping 3 then 1 gives "3,1,".
        QTest::newRow("tick 3 then 1") << three << QString() << QStringList() << QStringList{"3", "1"} << QStringLiteral("3,1,");
        QTest::newRow("untick 3") << three << QStringLiteral("3,1,") << QStringList{"1", "3"} << QStringList{"3"} << QStringLiteral("1,");
        QTest::newRow("all off") << three << QStringLiteral("3,1,") << QStringList{"1", "3"} << QStringList{"3", "1"} << QString();
        // Preselecting "11," ticks 11 alone: ids are matched whole, not as substrings of the
        // string.
        QTest::newRow("11 is not 1") << QStringList{"1", "11"} << QStringLiteral("11,") << QStringList{"11"} << QStringList()
                                     << QStringLiteral("11,");
        // Unticking 1 from "11,1," removes only the whole item 1, which leaves "11,".
        QTest::newRow("untick 1 keeps 11") << QStringList{"1", "11"} << QStringLiteral("11,1,") << QStringList{"1", "11"}
                                           << QStringList{"1"} << QStringLiteral("11,");
    }

    void selectionText()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, preselected);
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, taps);
        QFETCH(QString, answer);

        // Checks the starting ticks against the preselected string before any tap changes them.
        open(ids, preselected);
        for (const QString &id : ids)
            QCOMPARE(button(id)->isChecked(), ticked.contains(id));
        for (const QString &id : taps)
            UiProbe::tap(button(id));
        // The running selection can be read before the sheet answers; the dimming tap then sends
        // it exactly once.
        QCOMPARE(sheet()->selectItems(), answer);
        tapDimming();
        QCOMPARE(listener->answers, QStringList{answer});
    }

    void panelComesUpAndTheDimmingAnswersThenCloses()
    {
        sheet()->setShowContentViewByArray(types({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}), QString());
        sheet()->setToolLikeBrandDelegate(listener.get());
        QWidget *panel = sheet()->panel();
        // Three rows of 45 plus 90 give P = 225, so at rest the panel's top is 568 - 225 = 343.
        const int P = 45 * 3 + 90;
        // Before showing, the panel waits at full width just below the window's bottom edge.
        QCOMPARE(panel->geometry(), QRect(0, H(), 320, P));
        sheet()->showByAnimaDefault();
        QVERIFY(sheet()->isShown());
        // One millisecond short of 800 the panel is still below 343; at 800 it has arrived.
        env->clock().advance(799);
        QVERIFY(panel->y() > H() - P);
        env->clock().advance(1);
        QCOMPARE(panel->y(), H() - P);

        UiProbe::tap(button(QStringLiteral("2")));
        tapDimming();
        // The answer goes out first; the sheet then slides away over the same time.
        QCOMPARE(listener->answers, QStringList{QStringLiteral("2,")});
        // The view stays visible through the slide and hides only once the panel is back at the
        // bottom.
        QVERIFY(sheet()->view()->isVisible());
        env->clock().advance(800);
        QCOMPARE(panel->y(), H());
        QVERIFY(!sheet()->isShown());
        QVERIFY(!sheet()->view()->isVisible());
        // The answer is sent once, and not again when the slide ends.
        QCOMPARE(listener->answers.size(), 1);
    }

    void dragFromTheTitle_data()
    {
        QTest::addColumn<int>("pull");
        QTest::addColumn<bool>("closes");
        // Three rows: P = 225, resting top 343; it closes once its top reaches 455.
        QTest::newRow("past half") << 115 << true;
        // 112 is half of 225 rounded down, and it moves the top from 343 to exactly 455, so the
        // boundary itself closes the sheet.
        QTest::newRow("just at half") << 112 << true;
        QTest::newRow("less") << 100 << false;
    }

    void dragFromTheTitle()
    {
        QFETCH(int, pull);
        QFETCH(bool, closes);
        open({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, QStringLiteral("1,"));
        const int rest = H() - 225;
        // The drag starts 20 px below the panel's top, inside the title band.
        UiProbe::drag(QPoint(160, rest + 20), QPoint(160, rest + 20 + pull));
        env->clock().advance(500);
        // Closing by drag sends no answer, whichever way the drag ends.
        QVERIFY(listener->answers.isEmpty());
        QCOMPARE(sheet()->isShown(), !closes);
        QCOMPARE(sheet()->panel()->y(), closes ? H() : rest);
    }

    void dragElsewhereDoesNotMoveIt()
    {
        open({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, QString());
        const int rest = H() - 225;
        // From the free band at the bottom, below the title band.
        UiProbe::drag(QPoint(160, H() - 20), QPoint(160, H() + 100));
        env->clock().advance(500);
        // The panel stays at its resting top, because only a drag begun in the title band moves
        // it.
        QCOMPARE(sheet()->panel()->y(), rest);
        QVERIFY(sheet()->isShown());
    }

    void emptyListChangesNothing()
    {
        // With no items the call returns the sheet itself and builds no view.
        QCOMPARE(sheet()->setShowContentViewByArray({}, QStringLiteral("1,")), sheet());
        QVERIFY(!sheet()->view());
        open({QStringLiteral("1")}, QStringLiteral("1,"));
        // An empty list given after content leaves the earlier buttons and selection as they were.
        sheet()->setShowContentViewByArray({}, QString());
        QCOMPARE(sheet()->selectItems(), QStringLiteral("1,"));
        QCOMPARE(sheet()->buttons().size(), 1);
    }

    void malformedItemsShowButCollectNothing()
    {
        // A plain string, and a record with no id and a numeric name, each still get a button, but
        // neither adds anything to the selection when tapped.
        sheet()->setShowContentViewByArray({QStringLiteral("not a record"), QVariantMap{{QStringLiteral("name"), 5}}}, QString());
        QCOMPARE(sheet()->buttons().size(), 2);
        sheet()->showByAnimaDefault();
        // The 600 ms covers the slide for two rows: 200 * 2 + 200.
        env->clock().advance(600);
        UiProbe::tap(sheet()->buttons().at(0));
        UiProbe::tap(sheet()->buttons().at(1));
        QCOMPARE(sheet()->selectItems(), QString());
    }

    void goneDelegateHearsNothing()
    {
        open({QStringLiteral("1")}, QString());
        UiProbe::tap(button(QStringLiteral("1")));
        // The delegate object is destroyed while the sheet still holds it; the dimming tap must
        // then close the sheet without any call reaching it.
        listener.reset();
        tapDimming();
        // 400 ms is the slide for a single row.
        env->clock().advance(400);
        QVERIFY(!sheet()->isShown());
    }
};

QTEST_MAIN(TestLikeBrand)
#include "tst_likebrand.moc"
