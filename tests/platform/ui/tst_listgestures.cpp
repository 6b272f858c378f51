#include "platform/foundation/Localization.h"
#include "platform/ui/LongPressRecognizer.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/InkProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QApplication>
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

    // A row as the lists make them: a widget, its time at the right end.
    QLabel *timeRow(int row)
    {
        auto *cell = new QLabel(QStringLiteral("10:15"));
        cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cell->setContentsMargins(0, 0, 10, 0);
        cell->setAutoFillBackground(true);
        cell->setStyleSheet(QStringLiteral("QLabel { background: white; color: #707070; font-size: 15px; }"));
        table->setIndexWidget(model->index(row, 0), cell);
        QCoreApplication::sendPostedEvents();
        return cell;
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

    // A finger that moves past the distance a drag starts at has dragged, not tapped: the row
    // follows it sideways or stays, and goes back to its place; the list hears no tap. The
    // finger moves at once, or after resting on the row (the list, which scrolls by drag,
    // hands the press on late: the moves then come after it, one by one).
    void aDragIsNoTap_data()
    {
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<bool>("rests");
        QTest::addColumn<bool>("tap");
        const int start = QApplication::startDragDistance();
        QTest::newRow("left 20") << QPoint(-20, 0) << false << false;
        QTest::newRow("left 20, after a rest") << QPoint(-20, 0) << true << false;
        QTest::newRow("left 12") << QPoint(-12, 0) << false << false;
        QTest::newRow("right 20") << QPoint(20, 0) << false << false;
        QTest::newRow("right 20, after a rest") << QPoint(20, 0) << true << false;
        QTest::newRow("down and left") << QPoint(-10, 15) << true << false;
        QTest::newRow("a wobble") << QPoint(-(start - 1) / 2, (start - 1) / 2) << false << true;
        QTest::newRow("a wobble, after a rest") << QPoint(start - 1, 0) << true << true;
    }

    void aDragIsNoTap()
    {
        QFETCH(QPoint, by);
        QFETCH(bool, rests);
        QFETCH(bool, tap);
        QLabel *cell = timeRow(2);
        const QRect place = table->visualRect(model->index(2, 0));
        const QPoint from = place.center();
        QWidget *viewport = table->viewport();
        if (rests) {
            QVERIFY(UiProbe::restThenDrag(viewport, from, from + by));
        } else {
            UiProbe::drag(viewport->mapTo(&env->window(), from), viewport->mapTo(&env->window(), from + by));
        }
        QCoreApplication::sendPostedEvents();
        QCOMPARE(tapped, tap ? QList<int>{2} : QList<int>{});
        QVERIFY(!swipe->shownIndex().isValid());
        QCOMPARE(cell->geometry(), place);
        // The next tap is a tap.
        UiProbe::tapRow(table, 3);
        QCOMPARE(tapped.last(), 3);
    }

    // An open row closes at a press anywhere outside it, outside the list too; there the press
    // still reaches what it pressed.
    void aPressOutsideTheListClosesTheRow()
    {
        auto *above = new QPushButton(QStringLiteral("系统消息"), screen->view());
        static_cast<QVBoxLayout *>(screen->view()->layout())->insertWidget(0, above);
        int clicks = 0;
        connect(above, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        QLabel *cell = timeRow(2);
        QCoreApplication::sendPostedEvents();
        const QRect place = table->visualRect(model->index(2, 0));
        UiProbe::swipeRow(table, 2);
        QVERIFY(swipe->deleteButton()->isVisible());
        QVERIFY(UiProbe::tap(above));
        QCOMPARE(clicks, 1);
        QVERIFY(!swipe->shownIndex().isValid());
        QVERIFY(!swipe->deleteButton()->isVisible());
        QCOMPARE(cell->geometry(), place);
        QVERIFY(committed.isEmpty());
        // Closed, the row has let the window go: a press above it changes nothing more.
        QVERIFY(UiProbe::tap(above));
        QCOMPARE(clicks, 2);
        UiProbe::tapRow(table, 2);
        QCOMPARE(tapped, QList<int>{2});
    }

    void rowRemovedUnderTheButton()
    {
        UiProbe::swipeRow(table, 4);
        model->removeRow(4);
        QVERIFY(!swipe->shownIndex().isValid());
        // The button goes with its row.
        QVERIFY(!swipe->deleteButton()->isVisible());
        QVERIFY(committed.isEmpty());
    }

    // The swipe slides the row left by the button's width (and the letter index's, where the
    // list has one) and uncovers the button: nothing lies over it, the row's time at its right
    // end still reads, and so do the index's letters. Any other touch slides the row back.
    void theRowSlidesOffItsButton_data()
    {
        QTest::addColumn<bool>("letterIndex");
        QTest::newRow("plain list") << false;
        QTest::newRow("letter index") << true;
    }

    void theRowSlidesOffItsButton()
    {
        QFETCH(bool, letterIndex);
        SectionIndexBar *index = nullptr;
        if (letterIndex) {
            index = new SectionIndexBar(table);
            index->setTitles({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Z")});
        }
        QLabel *cell = timeRow(2);
        const QRect place = table->visualRect(model->index(2, 0));
        UiProbe::swipeRow(table, 2);

        QPushButton *button = swipe->deleteButton();
        const int end = index ? index->x() - table->viewport()->x() : table->viewport()->width();
        QCOMPARE(button->geometry(), QRect(end - SwipeToDelete::kButtonWidth, place.top(), SwipeToDelete::kButtonWidth, place.height()));
        QCOMPARE(swipe->openOffset(), table->viewport()->width() - button->x());
        QCOMPARE(cell->geometry(), place.translated(-swipe->openOffset(), 0));
        const QString covered = InkProbe::notShownWhole(button);
        QVERIFY2(covered.isEmpty(), qPrintable(covered));
        QVERIFY2(InkProbe::inkShownShare(cell) > 0.95, qPrintable(QString::number(InkProbe::inkShownShare(cell))));
        if (index) {
            for (QPushButton *letter : index->findChildren<QPushButton *>()) {
                QVERIFY(InkProbe::inkShownShare(letter) > 0.95);
                QVERIFY(!QRect(letter->mapTo(&env->window(), QPoint()), letter->size())
                             .intersects(QRect(button->mapTo(&env->window(), QPoint()), button->size())));
            }
        }

        // The view's own layout (a new size, a scroll) keeps the row open.
        table->doItemsLayout();
        QCOMPARE(cell->geometry(), place.translated(-swipe->openOffset(), 0));

        UiProbe::tapRow(table, 4);
        QCOMPARE(cell->geometry(), place);
        QVERIFY(!button->isVisible());
        QVERIFY(tapped.isEmpty());
    }

    // The row follows the finger up to open; let go short of the swipe's distance, it closes.
    void theRowFollowsTheFinger()
    {
        QLabel *cell = timeRow(3);
        const QRect place = table->visualRect(model->index(3, 0));
        QWidget *viewport = table->viewport();
        const QPoint start(place.right() - 10, place.center().y());
        QVERIFY(UiProbe::press(viewport, start));
        for (int x = 10; x <= 50; x += 10)
            UiProbe::moveTo(viewport, start - QPoint(x, 0));
        QCOMPARE(cell->x(), -50);
        QVERIFY(swipe->deleteButton()->isVisible());
        UiProbe::moveTo(viewport, start - QPoint(200, 0));
        QCOMPARE(cell->x(), -SwipeToDelete::kButtonWidth);
        UiProbe::release(viewport, start - QPoint(200, 0));
        QCOMPARE(cell->x(), -SwipeToDelete::kButtonWidth);
        QCOMPARE(swipe->shownIndex().row(), 3);

        UiProbe::tapRow(table, 1);
        QCOMPARE(cell->geometry(), place);
        QVERIFY(UiProbe::press(viewport, start));
        for (int x = 10; x <= 40; x += 10)
            UiProbe::moveTo(viewport, start - QPoint(x, 0));
        QCOMPARE(cell->x(), -40);
        UiProbe::moveTo(viewport, start - QPoint(10, 0));
        UiProbe::release(viewport, start - QPoint(10, 0));
        QCOMPARE(cell->geometry(), place);
        QVERIFY(!swipe->shownIndex().isValid());
        QVERIFY(!swipe->deleteButton()->isVisible());
        QVERIFY(tapped.isEmpty());
    }

    void longPress_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("moveBy");
        QTest::addColumn<int>("reports");
        QTest::addColumn<bool>("tap");
        // The release of a reported hold is no tap on the row, nor is one after a drag.
        QTest::newRow("held") << 600 << 0 << 1 << false;
        QTest::newRow("held long: once") << 3000 << 0 << 1 << false;
        QTest::newRow("released early") << 300 << 0 << 0 << true;
        QTest::newRow("small wobble") << 600 << 5 << 1 << false;
        QTest::newRow("moved away") << 600 << 30 << 0 << false;
    }

    void longPress()
    {
        QFETCH(int, holdMs);
        QFETCH(int, moveBy);
        QFETCH(int, reports);
        QFETCH(bool, tap);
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
        QCOMPARE(!tapped.isEmpty(), tap);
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
