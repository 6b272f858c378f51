#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

class AlertView;
class BarButtonItem;
class ManualScheduler;
class ActionSheet;
class QAbstractItemView;
class QSize;
class QWidget;
class Window;

// What a member would see in the window, for assertions, and taps on it.
class UiProbe {
public:
    // Texts of the toasts now shown, oldest first.
    static QStringList toastTexts(Window *window = nullptr);
    // The newest toast's text; a null QString when none is shown.
    static QString toastText(Window *window = nullptr);
    // The NoticeHUD panel's text while it is shown; a null QString when hidden.
    static QString noticeText(Window *window = nullptr);
    static bool noticeShown(Window *window = nullptr);
    // Which image the shown panel carries: "success", "error", "prompt", or "" (spinner).
    static QString noticeImage(Window *window = nullptr);
    // The waiting indicators shown anywhere inside `view` (captions).
    static QStringList waitingHints(QWidget *view);

    // The topmost alert or action sheet still on screen.
    static AlertView *alert(Window *window = nullptr);
    static ActionSheet *actionSheet(Window *window = nullptr);
    // Taps the button with that title on the topmost alert / sheet; false when there is none.
    static bool tapAlertButton(const QString &title, Window *window = nullptr);
    static bool tapSheetButton(const QString &title, Window *window = nullptr);

    // A finger's tap on the middle of `widget`: the press and release go to its window at that
    // point, so whatever is on top there receives them. A widget in a scroll area is scrolled
    // into view first, as the member would. The test fails, naming both widgets, when the
    // middle lies outside the window or another widget is hit there; nothing is sent then.
    // False when it failed.
    static bool tap(QWidget *widget, const char *file = __builtin_FILE(), int line = __builtin_LINE());
    // A tap on the middle of `widget` where something is drawn over it (a waiting indicator):
    // what covers it gets the tap. Fails when nothing covers it.
    static bool tapCovered(QWidget *widget, const char *file = __builtin_FILE(), int line = __builtin_LINE());
    // Why a finger on the middle of `widget` would not reach it; empty when it would.
    static QString tapFault(const QWidget *widget);
    // The widget a press at `point` of `window` goes to (the window itself when no child
    // takes touches there).
    static QWidget *hitAt(QWidget *window, const QPoint &point);
    // Whether a press that goes to `hit` is a press on `widget`: `hit` is it or lies in it,
    // `widget` lets touches through to `hit` holding it (a row drawn over its list, whose list
    // answers the tap), or `hit` is a button laid over the whole of `widget` (a picker field).
    static bool reaches(const QWidget *widget, const QWidget *hit);
    // A widget for messages: its class, object name and text, as `QPushButton save "保存"`.
    static QString describe(const QWidget *widget);
    // The widget hit, followed by its parents up to the first one a reader knows it by when it
    // is one of Qt's own parts (a scroll area's viewport) or has no name.
    static QString describeHit(const QWidget *hit);
    // A click at `point` of the window, whatever is there: for a point rather than a widget.
    static void tapAt(const QPoint &point, QWidget *window = nullptr);
    // Scrolls `view` to `row` (column 0) and taps the middle of that cell; fails as tap() does
    // when the cell's middle is covered.
    static bool tapRow(QAbstractItemView *view, int row, const char *file = __builtin_FILE(), int line = __builtin_LINE());
    // Taps the button the navigation bar shows for `item`.
    static bool tapBarItem(BarButtonItem *item, const char *file = __builtin_FILE(), int line = __builtin_LINE());
    // Taps the visible button with that title inside `root`; false when there is none.
    static bool tapButtonIn(QWidget *root, const QString &title);
    // Taps the words `text` where `root` shows them (a label, a button's title, a menu row's
    // title), as a member taps what they read. Fails when no shown widget, or more than one,
    // writes exactly that text.
    static bool tapText(QWidget *root, const QString &text, const char *file = __builtin_FILE(), int line = __builtin_LINE());
    // The shown widgets inside `root` that write exactly `text`.
    static QList<QWidget *> widgetsShowing(QWidget *root, const QString &text);
    // A finger held on `widget` at `at` (its own coordinates; its middle when none), pressed
    // through the window: fails as tap() does when another widget takes the press there.
    static bool press(QWidget *widget, std::optional<QPoint> at = std::nullopt, const char *file = __builtin_FILE(),
                      int line = __builtin_LINE());
    // The held finger moves to, or lifts at, `at` of `widget` (wherever that is): the moves
    // and the release go where the press went.
    static void moveTo(QWidget *widget, const QPoint &at);
    static void release(QWidget *widget, const QPoint &at);
    // A finger that rests on `widget` at `from` (its own coordinates) until a list that scrolls
    // by drag has handed the press on (Qt's scroller holds it back a moment), then moves to `to`
    // in four steps and lifts there. Fails as press() does.
    static bool restThenDrag(QWidget *widget, const QPoint &from, const QPoint &to,
                             const char *file = __builtin_FILE(), int line = __builtin_LINE());
    // Presses at `from` on the topmost widget that takes touches, moves to `to` in steps of
    // about 10 points and releases there, every event going to the pressed widget as with a
    // held mouse button.
    static void drag(const QPoint &from, const QPoint &to, QWidget *window = nullptr);
    // The same at a finger's pace, the moves some 16 ms apart: what scrolls by drag follows the
    // finger in real time.
    static void slowDrag(const QPoint &from, const QPoint &to, QWidget *window = nullptr);
    // Presses the middle of `widget`, holds it past the long-press time on `clock` once the
    // press has arrived (a list that scrolls by drag delivers it late), then releases. Fails
    // as tap() does when another widget is hit there.
    static bool longPress(QWidget *widget, ManualScheduler &clock, const char *file = __builtin_FILE(),
                          int line = __builtin_LINE());
    // Swipes a list row leftwards across most of its width, as to reveal its delete button.
    static void swipeRow(QAbstractItemView *view, int row);
    // Gives the shown `window` another fixed size (a phone of another screen), and waits
    // until the window has it and what it holds is laid out for it. Fails when it does not.
    static bool resizeWindow(QWidget *window, const QSize &size, const char *file = __builtin_FILE(),
                             int line = __builtin_LINE());
    // The navigation bar title of the screen on top of the window's navigation stack.
    static QString navigationTitle(Window *window = nullptr);
    // Types `text` where the keyboard's input goes, the widget with the focus, as an input
    // method commits what was composed (Chinese, say). False when no widget has the focus.
    static bool type(const QString &text);
    // Keys pressed on the keyboard, one a character (Latin letters and digits): each goes where
    // the window sends keys, its focus child, or the window itself when none has the focus.
    static void pressKeys(const QString &text, QWidget *window = nullptr);

    // Where tests leave files for review (the build's test output); pictures of screens go
    // there through ScreenCheck, which checks each one it writes.
    static QString outputDir();

private:
    static void dragPausing(const QPoint &from, const QPoint &to, QWidget *window, int pause);
};
