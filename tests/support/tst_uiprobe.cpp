#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace {
// Lays out a screen in the window; answers the widget a test taps.
using Place = std::function<QWidget *(QWidget *screen)>;

QPushButton *placedButton(QWidget *parent, const QString &title, const QRect &where)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(QStringLiteral("meant"));
    button->setGeometry(where);
    return button;
}
} // namespace

// Taps land where a finger would: on whatever is on top at the widget's middle, and a tap
// meant for a widget that something else covers fails the test, naming both.
class TestUiProbe : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Window> m_window;
    QWidget *m_screen = nullptr;

private Q_SLOTS:
    // The widgets a test places are shown with the window.
    bool showWindow()
    {
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get());
    }

    void init()
    {
        m_window = std::make_unique<Window>(QSize(375, 667));
        m_screen = new QWidget(m_window.get());
        m_screen->setObjectName(QStringLiteral("screen"));
        m_screen->setGeometry(m_window->rect());
    }

    void cleanup() { m_window.reset(); }

    void tap_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("fault"); // a part of what the failure says; empty when the tap reaches

        QTest::newRow("a button alone") << Place([](QWidget *screen) {
            return placedButton(screen, QStringLiteral("发送"), QRect(20, 600, 80, 40));
        }) << QString();
        // A label over the button that lets touches through is no obstacle.
        QTest::newRow("under a label transparent to touches") << Place([](QWidget *screen) {
            QPushButton *button = placedButton(screen, QStringLiteral("发送"), QRect(20, 600, 80, 40));
            auto *badge = new QLabel(QStringLiteral("3"), screen);
            badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            badge->setGeometry(10, 590, 100, 60);
            return button;
        }) << QString();
        // The chat bar as it was: a text view made wider than the bar, raised over its buttons.
        QTest::newRow("under a wider text view") << Place([](QWidget *screen) {
            QPushButton *face = placedButton(screen, QStringLiteral("☺"), QRect(290, 620, 36, 36));
            auto *input = new QTextEdit(screen);
            input->setObjectName(QStringLiteral("inputTextView"));
            input->setGeometry(50, 615, 492, 46);
            return face;
        }) << QStringLiteral("a tap on QPushButton meant \"☺\" lands on QWidget qt_scrollarea_viewport in QTextEdit inputTextView, at (307, 637)");
        QTest::newRow("beyond the right edge") << Place([](QWidget *screen) {
            return placedButton(screen, QStringLiteral("视频"), QRect(400, 300, 60, 60));
        }) << QStringLiteral("the middle of QPushButton meant \"视频\" lies at (429, 329), outside the window (375 x 667)");
        QTest::newRow("outside its parent") << Place([](QWidget *screen) {
            auto *panel = new QWidget(screen);
            panel->setObjectName(QStringLiteral("panel"));
            panel->setGeometry(0, 400, 200, 100);
            return placedButton(panel, QStringLiteral("位置"), QRect(190, 20, 60, 60));
        }) << QStringLiteral("a tap on QPushButton meant \"位置\" lands on QWidget screen, at (219, 449)");
        QTest::newRow("hidden") << Place([](QWidget *screen) {
            QPushButton *button = placedButton(screen, QStringLiteral("发送"), QRect(20, 600, 80, 40));
            button->hide();
            return button;
        }) << QStringLiteral("QPushButton meant \"发送\" is not shown");
    }

    void tap()
    {
        QFETCH(Place, place);
        QFETCH(QString, fault);
        QWidget *target = place(m_screen);
        QVERIFY(showWindow());
        auto *button = qobject_cast<QPushButton *>(target);
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });

        const QString found = UiProbe::tapFault(target);
        QVERIFY2(fault.isEmpty() ? found.isEmpty() : found.contains(fault), qPrintable(found));
        if (!fault.isEmpty())
            QEXPECT_FAIL("", "the tap misses the widget", Continue);
        QVERIFY(UiProbe::tap(target));
        // A tap that misses sends nothing.
        QCOMPARE(clicks, fault.isEmpty() ? 1 : 0);
    }

    // The press and release go through the window: the widget on top at the point gets them,
    // and the release goes where the press went.
    void tapAtReachesWhatIsOnTop()
    {
        QPushButton *below = placedButton(m_screen, QStringLiteral("下"), QRect(20, 20, 100, 40));
        QPushButton *above = placedButton(m_screen, QStringLiteral("上"), QRect(20, 20, 100, 40));
        int belowClicks = 0;
        int aboveClicks = 0;
        connect(below, &QPushButton::clicked, this, [&belowClicks] { ++belowClicks; });
        connect(above, &QPushButton::clicked, this, [&aboveClicks] { ++aboveClicks; });
        QVERIFY(showWindow());
        UiProbe::tapAt(QPoint(70, 40), m_window.get());
        QCOMPARE(aboveClicks, 1);
        QCOMPARE(belowClicks, 0);
    }

    void tapRow()
    {
        auto *list = new QListWidget(m_screen);
        list->setGeometry(0, 100, 375, 300);
        list->addItems({QStringLiteral("牌友小王"), QStringLiteral("牌友小李")});
        int tapped = -1;
        connect(list, &QListWidget::clicked, this, [&tapped](const QModelIndex &index) { tapped = index.row(); });
        QVERIFY(showWindow());
        QVERIFY(UiProbe::tapRow(list, 1));
        QCOMPARE(tapped, 1);

        // A bar drawn over the list's top takes its first row's taps.
        auto *bar = new QWidget(m_screen);
        bar->setObjectName(QStringLiteral("bar"));
        bar->setGeometry(0, 90, 375, 60);
        bar->show();
        tapped = -1;
        QEXPECT_FAIL("", "the bar covers the row", Continue);
        QVERIFY(UiProbe::tapRow(list, 0));
        QCOMPARE(tapped, -1);
    }

    // A row drawn over its list lets taps through: the list answers a tap on what the row shows.
    void tapThroughARowToItsList()
    {
        QPushButton *list = placedButton(m_screen, QString(), QRect(0, 100, 375, 300));
        auto *row = new QWidget(list);
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->setGeometry(0, 0, 375, 60);
        auto *edit = new QPushButton(QStringLiteral("编辑"), row);
        edit->setGeometry(335, 10, 40, 40);
        int listTaps = 0;
        connect(list, &QPushButton::clicked, this, [&listTaps] { ++listTaps; });
        QVERIFY(showWindow());
        QVERIFY(UiProbe::tap(edit));
        QCOMPARE(listTaps, 1);
    }

    // A picker row's field shows the value; a button laid over it takes the taps.
    void tapAFieldUnderItsButton()
    {
        auto *field = new QLineEdit(m_screen);
        field->setGeometry(100, 200, 200, 44);
        QPushButton *picker = placedButton(m_screen, QString(), QRect(100, 200, 200, 44));
        picker->setFlat(true);
        int opened = 0;
        connect(picker, &QPushButton::clicked, this, [&opened] { ++opened; });
        // A button over part of the field is no such button.
        QPushButton *half = placedButton(m_screen, QString(), QRect(100, 300, 100, 44));
        auto *halfCovered = new QLineEdit(m_screen);
        halfCovered->lower();
        halfCovered->setGeometry(100, 300, 200, 44);
        QVERIFY(showWindow());
        QVERIFY(UiProbe::tap(field));
        QCOMPARE(opened, 1);
        QVERIFY(UiProbe::tapFault(halfCovered).contains(UiProbe::describe(half)));
    }

    // A list scrolled by dragging holds a press back until it knows it is no drag: a tap on a
    // button in a row still clicks it.
    void tapInADragScrolledList()
    {
        auto *list = new QListWidget(m_screen);
        list->setGeometry(0, 100, 375, 300);
        list->addItems({QStringLiteral("牌友小王"), QStringLiteral("牌友小李")});
        TouchScrolling::enable(list);
        auto *invite = new QPushButton(QStringLiteral("邀请"));
        list->setItemWidget(list->item(1), invite);
        int clicks = 0;
        connect(invite, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        QVERIFY(showWindow());
        QVERIFY(UiProbe::tap(invite));
        QCOMPARE(clicks, 1);
    }

    // A bar button item is tapped where the bar shows it, and a disabled one does nothing.
    void tapBarItem()
    {
        delete m_screen;
        auto *screen = new ViewController;
        NavigationController navigation(screen);
        m_window->setRootViewController(&navigation);
        QVERIFY(showWindow());
        int saves = 0;
        auto *save = new BarButtonItem(QStringLiteral("保存"), screen);
        save->setAction(this, [&saves] { ++saves; });
        screen->navigationItem()->setRightBarButtonItem(save);
        QVERIFY(UiProbe::tapBarItem(save));
        QCOMPARE(saves, 1);
        save->setEnabled(false);
        QVERIFY(UiProbe::tapBarItem(save));
        QCOMPARE(saves, 1);
        m_window->setRootViewController(nullptr);
    }
};

QTEST_MAIN(TestUiProbe)
#include "tst_uiprobe.moc"
