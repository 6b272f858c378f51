/*
 * Tests TableView against Rows, a data source that records every row asked for a height or a cell
 * and counts the cells it had to create, and tests Router events with Screen and Consumer
 * handlers. Heights are asked for all rows up front, cells only for the rows on screen, and cells
 * that leave the screen come back through dequeueReusableCellWithIdentifier. A router event goes
 * from a widget up through its parents to the screen, stopping at the first handler that returns
 * true.
 */
#include "platform/ui/Router.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QTest>

namespace {
// Rows of their own heights; two kinds of cell, by row parity.
class Rows : public QObject, public TableViewDataSource {
public:
    // The row count the table sees is this list's size.
    QList<int> heights;
    // Counts cells made because none was free to reuse, so it measures reuse.
    int made = 0;
    QList<int> heightAsked;
    QList<int> cellAsked;

    int numberOfRowsInTableView(TableView *) override { return int(heights.size()); }
    int tableViewHeightForRow(TableView *, int row) override
    {
        heightAsked.append(row);
        return heights.at(row);
    }
    TableViewCell *tableViewCellForRow(TableView *table, int row) override
    {
        cellAsked.append(row);
        // Two identifiers by parity: an odd row only ever gets back a cell made for an odd row.
        const QString identifier = row % 2 ? QStringLiteral("odd") : QStringLiteral("even");
        TableViewCell *cell = table->dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = new TableViewCell(identifier);
            ++made;
        }
        // Set on every call, so a reused cell shows its new row.
        cell->textLabel()->setText(QString::number(row));
        return cell;
    }
};

class Screen : public ViewController, public RouterEventHandler {
public:
    QStringList heard;
    bool routerEventWithName(const QString &name, const QVariantMap &) override
    {
        heard.append(name);
        return true;
    }
};

class Consumer : public QWidget, public RouterEventHandler {
public:
    using QWidget::QWidget;
    bool consume = false;
    QStringList heard;
    bool routerEventWithName(const QString &name, const QVariantMap &) override
    {
        heard.append(name);
        // Passes the event on unless `consume` is set.
        return consume;
    }
};
} // namespace

// The list that holds a cell only for the rows on screen, and the router events that climb
// from a view to its screen.
class TestTableView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyVisibleRowsHoldCells()
    {
        Rows rows;
        for (int i = 0; i < 1000; ++i)
            rows.heights.append(i % 3 == 0 ? 40 : 70);
        TableView table;
        table.resize(320, 400);
        table.setDataSource(&rows);
        table.show();
        QCOMPARE(rows.heightAsked.size(), 1000);
        QCOMPARE(table.contentHeight(), 334 * 40 + 666 * 70);
        QCOMPARE(table.visibleRows().first(), 0);
        // Rows 0..6 fill exactly 400 points: row 7 starts below the screen.
        QCOMPARE(table.visibleRows(), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        const int madeAtStart = rows.made;

        table.scrollToRow(500, TableView::ScrollPosition::Top);
        QCOMPARE(table.visibleRows().first(), 500);
        QCOMPARE(table.cellForRow(500)->y(), 0);
        QCOMPARE(table.cellForRow(500)->textLabel()->text(), QStringLiteral("500"));
        // A cell's y is its row's top in the content minus the offset: cells sit in viewport
        // coordinates.
        QCOMPARE(table.cellForRow(501)->y(), table.rectForRow(501).top() - table.contentOffset());
        QVERIFY(!table.cellForRow(0));
        // Scrolling far reused the cells that left the screen instead of making new ones.
        QVERIFY(rows.made <= madeAtStart + 2);

        // Small steps of 7 across 5000 points cross many rows; cell creation must stay within two
        // of the start.
        for (int offset = 0; offset < 5000; offset += 7)
            table.setContentOffset(offset);
        QVERIFY(rows.made <= madeAtStart + 2);
        QCOMPARE(table.rowAtPoint(QPoint(10, 0)), table.visibleRows().first());

        table.scrollToRow(999, TableView::ScrollPosition::Bottom);
        QCOMPARE(table.visibleRows().last(), 999);
        // Bottom on the last row gives the largest offset, content height minus the 400 of the
        // table.
        QCOMPARE(table.contentOffset(), table.contentHeight() - 400);
    }

    // A chat reloads and scrolls to its last row at once: cells are filled for the rows then
    // shown, never first for the top of the list.
    void reloadScrolledFillsOnlyTheRowsShown()
    {
        Rows rows;
        rows.heights = QList<int>(1000, 50);
        TableView table;
        table.resize(320, 400);
        table.setDataSource(&rows);
        table.show();
        // These 20 rows stay unknown to the table until the reload; cellAsked is cleared so only
        // the reload's requests count.
        rows.heights.append(QList<int>(20, 50));
        rows.cellAsked.clear();

        // 1020 rows of 50 make 51000; scrolled to the bottom the offset is 50600, and 50600 / 50
        // puts row 1012 at the top.
        table.reloadData(1019, TableView::ScrollPosition::Bottom);
        QCOMPARE(table.contentOffset(), table.contentHeight() - 400);
        QCOMPARE(table.visibleRows(), (QList<int>{1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019}));
        // The same rows in the same order: no cell was asked for the top of the list first.
        QCOMPARE(rows.cellAsked, table.visibleRows());
    }

    void reloadRowsMovesTheRowsBelow()
    {
        Rows rows;
        rows.heights = {50, 50, 50};
        TableView table;
        table.resize(320, 400);
        table.setDataSource(&rows);
        // The table learns of this only through reloadRows, which asks row 0 alone again.
        rows.heights[0] = 80;
        rows.heightAsked.clear();
        table.reloadRows({0});
        QCOMPARE(rows.heightAsked, QList<int>{0});
        // 80 + 50: row 2 moves down by the 30 that row 0 grew.
        QCOMPARE(table.rectForRow(2).top(), 130);
        QCOMPARE(table.cellForRow(2)->y(), 130);
        QCOMPARE(table.cellForRow(0)->height(), 80);

        rows.heights.clear();
        // With the source empty, the reload leaves no rows, and the three cells that were on
        // screen go back for reuse.
        table.reloadRows({0});
        QCOMPARE(table.numberOfRows(), 0);
        QVERIFY(table.visibleRows().isEmpty());
        QCOMPARE(table.reusableCellCount(), 3);
    }

    void routerEventsClimbToTheScreen()
    {
        Screen screen;
        // leaf sits under middle, which sits under the screen's view.
        auto *middle = new Consumer(screen.view());
        auto *leaf = new QWidget(middle);
        // True although middle passes it on, since the screen takes it.
        QVERIFY(Router::routerEventWithName(leaf, QStringLiteral("up"), {}));
        QCOMPARE(middle->heard, QStringList{QStringLiteral("up")});
        QCOMPARE(screen.heard, QStringList{QStringLiteral("up")});

        middle->consume = true;
        QVERIFY(Router::routerEventWithName(leaf, QStringLiteral("kept"), {}));
        QCOMPARE(screen.heard, QStringList{QStringLiteral("up")});

        QWidget orphan;
        // No handler above a widget with no parent, so the event is not taken.
        QVERIFY(!Router::routerEventWithName(&orphan, QStringLiteral("lost"), {}));
    }
};

QTEST_MAIN(TestTableView)
#include "tst_tableview.moc"
