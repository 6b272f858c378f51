/*
 * Tests the shared list picker ShowCustomView on a 320x568 window over a full-window button whose
 * clicks must stay at 0. A showEnum of 1 gives a sheet along the bottom edge, and any other value
 * gives a centred dialog stored as 0. A selectEnum of 1 allows several choices, with cancel and
 * confirm buttons; otherwise a row tap answers at once. Answers reach the PickerScreen delegate as
 * row numbers in text. Slides and fades run on env->clock(), which tests advance by hand.
 */
#include "core/ShowCustomView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace {
// A screen using the picker: records each answer with the picker's tag at that moment.
class PickerScreen : public QObject, public ShowCustomViewDelegate {
public:
    // Each answer text, in order of arrival.
    QStringList answers;
    // The picker's tag read during each callback, so a test can tell which question was answered.
    QList<int> tags;
    // Runs after an answer is recorded, letting a test ask a new question from inside the
    // callback.
    std::function<void()> onAnswer;

    void callBackShowCustomViewSelectItems(const QString &selectItems) override
    {
        answers.append(selectItems);
        tags.append(ShowCustomView::shareInstance()->tag());
        if (onAnswer)
            onAnswer();
    }
};

// Numbered row labels starting at 0.
QVariantList items(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("第%1项").arg(i));
    return list;
}

ShowCustomView *picker()
{
    return ShowCustomView::shareInstance();
}

// Whether the picker's view exists and is visible; this can differ from isShown while a sheet
// slides out.
bool onWindow()
{
    return picker()->view() && picker()->view()->isVisible();
}

// Marked rows, in ascending order.
QList<int> checkedRows()
{
    QList<int> rows;
    for (int row = 0; row < picker()->dataSource().size(); ++row) {
        if (picker()->isRowChecked(row))
            rows.append(row);
    }
    return rows;
}
} // namespace

// The shared list picker as a screen uses it and as the member sees it, on a 320x568 window.
class TestShowCustomView : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    ViewController *screen = nullptr;
    std::unique_ptr<PickerScreen> user;
    int underneathTaps = 0;

    // The tag is set first so callbacks read it; the title is always "选择时间".
    void open(int count, const QString &current, int showEnum, int selectEnum, int tag = 3)
    {
        picker()->setTag(tag);
        picker()->setContentViewData(items(count), current, QStringLiteral("选择时间"), showEnum, selectEnum);
        picker()->setShowCustomViewDelegate(user.get());
        picker()->showByAnimaDefault();
    }

    // The sheet's slide in or out, 0.2 s per row + 0.2 s in, 0.1 s per row + 0.2 s out.
    void settle() { env->clock().advance(10000); }

private Q_SLOTS:
    void init()
    {
        // Places are worked out on a 320 x 568 phone.
        env = std::make_unique<TestEnvironment>(QSize(320, 568));
        screen = new ViewController;
        auto *underneath = new QPushButton(QStringLiteral("下面"), screen->view());
        underneath->setGeometry(0, 0, 320, 568);
        underneathTaps = 0;
        connect(underneath, &QPushButton::clicked, this, [this] { ++underneathTaps; });
        env->window().setRootViewController(screen);
        user = std::make_unique<PickerScreen>();
    }

    void cleanup()
    {
        env->window().setRootViewController(nullptr);
        delete screen;
        user.reset();
        env.reset();
    }

    void geometry_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("showEnum");
        QTest::addColumn<int>("selectEnum");
        QTest::addColumn<QRect>("panel");
        QTest::addColumn<int>("listHeight");
        QTest::addColumn<int>("storedShowEnum");

        // Dialog: x 20, width W - 40, centred in the 504 points below the bars.
        QTest::newRow("dialog, 3, one choice") << 3 << 0 << 0 << QRect(20, 222, 280, 187) << 135 << 0;
        // The list stops growing at six rows (270), so 6 and 7 rows give the same panel.
        QTest::newRow("dialog, 6, one choice") << 6 << 0 << 0 << QRect(20, 155, 280, 322) << 270 << 0;
        QTest::newRow("dialog, 7 scroll") << 7 << 0 << 0 << QRect(20, 155, 280, 322) << 270 << 0;
        // With several choices a 2-high gap and a 45-high button row are added: 50 + 2 + 90 + 2 +
        // 45 = 189.
        QTest::newRow("dialog, 2, several") << 2 << 0 << 1 << QRect(20, 221, 280, 189) << 90 << 0;
        QTest::newRow("dialog, 9, several") << 9 << 0 << 1 << QRect(20, 131, 280, 369) << 270 << 0;
        QTest::newRow("other value is the dialog") << 1 << 5 << 0 << QRect(20, 267, 280, 97) << 45 << 0;
        // Sheet: the whole width, standing on the bottom edge.
        QTest::newRow("sheet, 3, one choice") << 3 << 1 << 0 << QRect(0, 381, 320, 187) << 135 << 1;
        QTest::newRow("sheet, 8, several") << 8 << 1 << 1 << QRect(0, 199, 320, 369) << 270 << 1;
    }

    void geometry()
    {
        QFETCH(int, count);
        QFETCH(int, showEnum);
        QFETCH(int, selectEnum);
        QFETCH(QRect, panel);
        QFETCH(int, listHeight);
        QFETCH(int, storedShowEnum);

        open(count, QString(), showEnum, selectEnum);
        settle();
        QVERIFY(onWindow());
        QVERIFY(picker()->isShown());
        QCOMPARE(picker()->view()->geometry(), env->window().rect());
        // A showEnum other than 0 or 1, such as 5, is stored as 0.
        QCOMPARE(picker()->ShowEnum(), storedShowEnum);
        QCOMPARE(picker()->panel()->geometry(), panel);

        auto *title = picker()->panel()->findChild<QLabel *>(QStringLiteral("ShowCustomViewTitle"));
        QCOMPARE(title->text(), QStringLiteral("选择时间"));
        QCOMPARE(title->geometry(), QRect(0, 0, panel.width(), 50));
        QTableWidget *table = picker()->tableView();
        // The list starts under the 50-high title and a 2-point gap.
        QCOMPARE(table->geometry(), QRect(0, 52, panel.width(), listHeight));
        QCOMPARE(table->rowCount(), count);
        QCOMPARE(table->rowHeight(0), 45);
        // Six rows show; more scroll.
        QCOMPARE(table->verticalScrollBar()->maximum() > 0, count > 6);

        auto *cancel = picker()->panel()->findChild<QPushButton *>(QStringLiteral("ShowCustomViewCancel"));
        auto *confirm = picker()->panel()->findChild<QPushButton *>(QStringLiteral("ShowCustomViewConfirm"));
        // The cancel button exists only when several choices are allowed.
        QCOMPARE(cancel != nullptr, selectEnum == 1);
        if (selectEnum == 1) {
            // The button row sits 2 below the list; cancel and confirm split the width in two
            // halves.
            const int top = 52 + listHeight + 2;
            QCOMPARE(cancel->geometry(), QRect(0, top, panel.width() / 2, 45));
            QCOMPARE(confirm->geometry(), QRect(panel.width() / 2, top, panel.width() / 2, 45));
        }
    }

    // current is a comma list of row numbers; "10" marks only row 10, order does not matter, a
    // trailing comma is ignored and a row past the end marks nothing.
    void marks_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QList<int>>("marked");

        QTest::newRow("none given") << 5 << QString() << QList<int>{};
        QTest::newRow("empty") << 5 << QStringLiteral("") << QList<int>{};
        QTest::newRow("one") << 5 << QStringLiteral("1") << QList<int>{1};
        QTest::newRow("10 of 12, not 1 or 0") << 12 << QStringLiteral("10") << QList<int>{10};
        QTest::newRow("two") << 5 << QStringLiteral("0,3") << QList<int>{0, 3};
        QTest::newRow("trailing comma") << 5 << QStringLiteral("3,0,") << QList<int>{0, 3};
        QTest::newRow("past the end") << 5 << QStringLiteral("7") << QList<int>{};
    }

    void marks()
    {
        QFETCH(int, count);
        QFETCH(QString, current);
        QFETCH(QList<int>, marked);

        // Opened without settle: the marks are set by setContentViewData itself.
        open(count, current, 0, 1);
        QCOMPARE(checkedRows(), marked);
        // dataSourceBZ holds a "1" or "0" flag per row that matches the marks.
        QStringList flags(count, QStringLiteral("0"));
        for (int row : marked)
            flags[row] = QStringLiteral("1");
        QCOMPARE(picker()->dataSourceBZ(), flags);
    }

    void choice_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("showEnum");
        QTest::addColumn<int>("selectEnum");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("answers");

        // With one choice the tapped row answers at once, whatever was marked before.
        QTest::newRow("one choice") << 6 << 0 << 0 << QStringLiteral("1") << QList<int>{4} << QString()
                                    << QStringList{"4"};
        QTest::newRow("one choice, scrolled") << 10 << 0 << 0 << QString() << QList<int>{8} << QString()
                                              << QStringList{"8"};
        QTest::newRow("one choice, sheet") << 3 << 1 << 0 << QString() << QList<int>{0} << QString()
                                           << QStringList{"0"};
        // With several choices the answer lists the rows in ascending order, however they were
        // tapped.
        QTest::newRow("several, ascending") << 5 << 0 << 1 << QString() << QList<int>{3, 0}
                                            << QStringLiteral("确定") << QStringList{"0,3"};
        QTest::newRow("several, one unmarked") << 5 << 0 << 1 << QStringLiteral("1,2") << QList<int>{1}
                                               << QStringLiteral("确定") << QStringList{"2"};
        // Confirming with nothing marked answers with an empty string; cancelling does not answer
        // at all.
        QTest::newRow("several, none") << 5 << 1 << 1 << QString() << QList<int>{} << QStringLiteral("确定")
                                       << QStringList{""};
        QTest::newRow("several, cancelled") << 5 << 0 << 1 << QString() << QList<int>{3}
                                            << QStringLiteral("取消") << QStringList{};
    }

    void choice()
    {
        QFETCH(int, count);
        QFETCH(int, showEnum);
        QFETCH(int, selectEnum);
        QFETCH(QString, current);
        QFETCH(QList<int>, taps);
        QFETCH(QString, button);
        QFETCH(QStringList, answers);

        // Tag 7, so every answer must carry 7.
        open(count, current, showEnum, selectEnum, 7);
        settle();
        for (int row : taps) {
            const bool wasChecked = picker()->isRowChecked(row);
            UiProbe::tapRow(picker()->tableView(), row);
            if (selectEnum == 1) {
                // Several choices: a tap only flips the mark.
                QCOMPARE(picker()->isRowChecked(row), !wasChecked);
                QVERIFY(user->answers.isEmpty());
            }
        }
        // Rows with one choice have no button to tap.
        if (!button.isEmpty())
            QVERIFY(UiProbe::tapButtonIn(picker()->panel(), button));
        QCOMPARE(user->answers, answers);
        QCOMPARE(user->tags, QList<int>(answers.size(), 7));
        // Lets the closing slide finish before checking that the picker is gone.
        settle();
        QVERIFY(!onWindow());
        QVERIFY(!picker()->isShown());
        QCOMPARE(underneathTaps, 0);
    }

    // closesAfter is 0 when the tap closes at once, 500 for a sheet sliding out (0.1 s x 3 + 0.2
    // s) and -1 when the picker stays.
    void closesWithoutAnswer_data()
    {
        QTest::addColumn<int>("showEnum");
        QTest::addColumn<QPoint>("tap");
        QTest::addColumn<int>("closesAfter");  // ms; -1 stays

        // The 3-row dialog spans y 222..408, with its title at 222..271; the sheet spans 381..567,
        // with its title at 381..430.
        QTest::newRow("dialog, dimmed area") << 0 << QPoint(160, 100) << 0;
        QTest::newRow("dialog, its title") << 0 << QPoint(160, 240) << -1;
        QTest::newRow("sheet, dimmed area") << 1 << QPoint(160, 100) << 500;
        QTest::newRow("sheet, its title") << 1 << QPoint(160, 400) << -1;
    }

    void closesWithoutAnswer()
    {
        QFETCH(int, showEnum);
        QFETCH(QPoint, tap);
        QFETCH(int, closesAfter);

        open(3, QStringLiteral("1"), showEnum, 0);
        settle();
        UiProbe::tapAt(tap);
        // Checks that the picker is still shown 1 ms before the slide ends.
        if (closesAfter > 0) {
            env->clock().advance(closesAfter - 1);
            QVERIFY(picker()->isShown());
            env->clock().advance(1);
        }
        QCOMPARE(onWindow(), closesAfter < 0);
        QCOMPARE(picker()->isShown(), closesAfter < 0);
        QVERIFY(user->answers.isEmpty());
        QCOMPARE(underneathTaps, 0);
        if (closesAfter == 0) {
            // A closed dialog forgets its title and modes.
            QCOMPARE(picker()->viewTitle(), QString(""));
            QCOMPARE(picker()->ShowEnum(), 0);
            QCOMPARE(picker()->selectEnum(), 0);
        }
    }

    void sheetSlidesIn()
    {
        // Four rows give a panel 50 + 2 + 180 = 232 high, starting just off the bottom edge at
        // 568.
        open(4, QString(), 1, 0);  // 0.2 s x 4 + 0.2 s
        QVERIFY(picker()->isShown());
        QCOMPARE(picker()->panel()->y(), 568);
        env->clock().advance(500);
        QVERIFY(picker()->panel()->y() < 568);
        // Half-way through the one-second slide the panel is between its start and its resting top
        // of 568 - 232 = 336.
        QVERIFY(picker()->panel()->y() > 568 - 232);
        env->clock().advance(500);
        QCOMPARE(picker()->panel()->y(), 568 - 232);
    }

    void sheetDrag_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<int>("dy");
        QTest::addColumn<int>("movedTo");  // the panel's top when released
        QTest::addColumn<bool>("closes");

        // Three rows: the panel is 187 high and rests at 381; half its height pulls it away.
        QTest::newRow("pulled half down") << QPoint(160, 400) << 100 << 481 << true;
        QTest::newRow("pulled a little") << QPoint(160, 400) << 60 << 441 << false;
        // An upward push does not move the panel above its resting top.
        QTest::newRow("pushed up") << QPoint(160, 400) << -80 << 381 << false;
        // A drag starting in the list at y 460 scrolls or taps the list and does not move the
        // panel.
        QTest::newRow("pulled from the list") << QPoint(160, 460) << 100 << 381 << false;
    }

    void sheetDrag()
    {
        QFETCH(QPoint, from);
        QFETCH(int, dy);
        QFETCH(int, movedTo);
        QFETCH(bool, closes);

        open(3, QString(), 1, 0);
        settle();
        UiProbe::drag(from, from + QPoint(0, dy));
        QCOMPARE(picker()->panel()->y(), movedTo);
        // Releasing the drag ends the moving state.
        QVERIFY(!picker()->startMoving());
        env->clock().advance(500);  // 0.1 s x 3 + 0.2 s
        QCOMPARE(onWindow(), !closes);
        if (!closes)
            QCOMPARE(picker()->panel()->y(), 381);
        QVERIFY(user->answers.isEmpty());
    }

    // The first tap answers and starts the slide out; a second tap during the slide must not
    // answer again.
    void slidingSheetTakesNoSecondAnswer()
    {
        open(3, QString(), 1, 0);
        settle();
        UiProbe::tapRow(picker()->tableView(), 0);
        env->clock().advance(100);
        QVERIFY(onWindow());
        UiProbe::tapRow(picker()->tableView(), 1);
        settle();
        QCOMPARE(user->answers, QStringList{"0"});
    }

    // The delegate is destroyed before the tap; the picker must still close.
    void delegateGoneGetsNoAnswer()
    {
        open(3, QString(), 0, 0);
        user.reset();
        UiProbe::tapRow(picker()->tableView(), 2);
        QVERIFY(!onWindow());
    }

    void reopenedFromTheCallback()
    {
        // A second question asked from the answer to the first stays on screen.
        open(3, QString(), 0, 0, 1);
        // Asks a second question, tag 2 with 4 rows, from inside the first answer; the first close
        // must not hide it.
        user->onAnswer = [this] {
            if (user->answers.size() == 1)
                open(4, QString(), 0, 0, 2);
        };
        UiProbe::tapRow(picker()->tableView(), 2);
        QVERIFY(onWindow());
        QCOMPARE(picker()->tableView()->rowCount(), 4);
        UiProbe::tapRow(picker()->tableView(), 3);
        QCOMPARE(user->answers, (QStringList{"2", "3"}));
        // Each answer carried the tag in force when it was given.
        QCOMPARE(user->tags, (QList<int>{1, 2}));
        QVERIFY(!onWindow());
    }

    // An empty list leaves the title, rows and marks as they were, and the picker stays open.
    void emptyListChangesNothing()
    {
        open(3, QStringLiteral("2"), 0, 0);
        picker()->setContentViewData({}, QStringLiteral("0"), QStringLiteral("别的"), 1, 1);
        QCOMPARE(picker()->viewTitle(), QStringLiteral("选择时间"));
        QCOMPARE(picker()->dataSource(), items(3));
        QCOMPARE(checkedRows(), QList<int>{2});
        QVERIFY(onWindow());
    }

    void numbersShowAsText()
    {
        // Numbers are shown as their text; the row label is found by its object name without
        // showing the picker.
        picker()->setContentViewData({QVariant(30), QVariant(60)}, QString(), QStringLiteral("时长"), 0, 0);
        QWidget *row = picker()->tableView()->cellWidget(1, 0);
        auto *text = row->findChild<QLabel *>(QStringLiteral("ShowCustomViewRowText"));
        QCOMPARE(text->text(), QStringLiteral("60"));
    }
};

QTEST_MAIN(TestShowCustomView)
#include "tst_showcustomview.moc"
