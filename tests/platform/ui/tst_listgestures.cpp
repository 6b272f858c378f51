#include "platform/foundation/Localization.h"
#include "platform/ui/LongPressRecognizer.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

// Swipe-to-delete on list rows and the long press of a row: what the member's touches do.
class TestListGestures : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    ViewController *screen = nullptr;
    QPointer<QTableView> table;
    QStandardItemModel *model = nullptr;
    SwipeToDelete *swipe = nullptr;
    QList<int> committed;
    QList<int> tapped;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        screen = new ViewController;
        env->window().setRootViewController(screen);
        model = new QStandardItemModel(screen);
        for (int row = 0; row < 5; ++row)
            model->appendRow(new QStandardItem(QStringLiteral("row %1").arg(row)));
        table = new QTableView(screen->view());
        table->setModel(model);
        TouchScrolling::makePlainList(table, 50);
        TouchScrolling::enable(table);
        auto *layout = new QVBoxLayout(screen->view());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(table);
        committed.clear();
        tapped.clear();
        connect(table, &QTableView::clicked, this, [this](const QModelIndex &index) { tapped.append(index.row()); });
        swipe = new SwipeToDelete(table);
        swipe->setCanDelete([](const QModelIndex &index) { return index.row() != 0; });
        swipe->setCommit([this](const QModelIndex &index) { committed.append(index.row()); });
        env->window().show();
        QCoreApplication::sendPostedEvents();
    }

    void cleanup()
    {
        env->window().setRootViewController(nullptr);
        delete screen;
        env.reset();
    }

    void swipeRevealsAndTapCommits()
    {
        UiProbe::swipeRow(table, 2);
        QCOMPARE(swipe->shownIndex().row(), 2);
        QVERIFY(swipe->deleteButton()->isVisible());
        QCOMPARE(swipe->deleteButton()->text(), Localization::text("delete"));
        QVERIFY(tapped.isEmpty());  // the swipe is no tap on the row
        UiProbe::tap(swipe->deleteButton());
        QCOMPARE(committed, QList<int>{2});
        QVERIFY(!swipe->deleteButton()->isVisible());
    }

    void rowTheListKeepsShowsNothing()
    {
        UiProbe::swipeRow(table, 0);
        QVERIFY(!swipe->shownIndex().isValid());
        QVERIFY(!swipe->deleteButton()->isVisible());
    }

    void touchElsewhereOnlyHides()
    {
        UiProbe::swipeRow(table, 3);
        QVERIFY(swipe->deleteButton()->isVisible());
        UiProbe::tapRow(table, 1);
        QVERIFY(!swipe->deleteButton()->isVisible());
        QVERIFY(committed.isEmpty());
        QVERIFY(tapped.isEmpty());
        // The next tap reaches the list again.
        UiProbe::tapRow(table, 1);
        QCOMPARE(tapped, QList<int>{1});
    }

    void shortOrVerticalMoveIsNoSwipe()
    {
        const QRect rect = table->visualRect(model->index(2, 0));
        const auto at = [this](QPoint p) { return table->viewport()->mapTo(&env->window(), p); };
        UiProbe::drag(at(rect.center()), at(rect.center() - QPoint(15, 0)));
        QVERIFY(!swipe->shownIndex().isValid());
        UiProbe::drag(at(rect.center()), at(rect.center() - QPoint(40, 60)));
        QVERIFY(!swipe->shownIndex().isValid());
    }

    void rowRemovedUnderTheButton()
    {
        UiProbe::swipeRow(table, 4);
        model->removeRow(4);
        QVERIFY(!swipe->shownIndex().isValid());
        UiProbe::tap(swipe->deleteButton());
        QVERIFY(committed.isEmpty());
    }

    void longPress_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("moveBy");
        QTest::addColumn<int>("reports");
        QTest::newRow("held") << 600 << 0 << 1;
        QTest::newRow("held long: once") << 3000 << 0 << 1;
        QTest::newRow("released early") << 300 << 0 << 0;
        QTest::newRow("small wobble") << 600 << 5 << 1;
        QTest::newRow("moved away") << 600 << 30 << 0;
    }

    void longPress()
    {
        QFETCH(int, holdMs);
        QFETCH(int, moveBy);
        QFETCH(int, reports);
        auto *cell = new QWidget;
        auto *label = new QLabel(QStringLiteral("name"), cell);
        label->setGeometry(0, 0, 100, 40);
        table->setIndexWidget(model->index(1, 0), cell);
        int began = 0;
        new LongPressRecognizer(cell, [&] { ++began; });
        QCoreApplication::sendPostedEvents();
        // A press on the label, a child, counts for the whole cell.
        const QPoint at = label->rect().center();
        UiProbe::press(label, at);
        if (moveBy)
            UiProbe::moveTo(label, at + QPoint(moveBy, 0));
        env->clock().advance(holdMs);
        UiProbe::release(label, at + QPoint(moveBy, 0));
        env->clock().advance(1000);
        QCOMPARE(began, reports);
        // The release of a reported hold is no tap on the row; any other release is.
        QCOMPARE(tapped.isEmpty(), reports == 1);
    }

    void longPressProbe()
    {
        auto *cell = new QWidget;
        table->setIndexWidget(model->index(2, 0), cell);
        int began = 0;
        new LongPressRecognizer(cell, [&] { ++began; });
        QCoreApplication::sendPostedEvents();
        UiProbe::longPress(cell, env->clock());
        QCOMPARE(began, 1);
    }
};

QTEST_MAIN(TestListGestures)
#include "tst_listgestures.moc"
