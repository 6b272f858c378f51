#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class AlertView;
class ManualScheduler;
class ActionSheet;
class QAbstractItemView;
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
    // The waiting indicators shown inside `view` (captions).
    static QStringList waitingHints(QWidget *view);

    // The topmost alert or action sheet still on screen.
    static AlertView *alert(Window *window = nullptr);
    static ActionSheet *actionSheet(Window *window = nullptr);
    // Taps the button with that title on the topmost alert / sheet; false when there is none.
    static bool tapAlertButton(const QString &title, Window *window = nullptr);
    static bool tapSheetButton(const QString &title, Window *window = nullptr);

    // A real mouse click in the middle of `widget`, sent to whatever is on top there (an
    // overlay that takes touches gets it instead of the widget).
    static void tap(QWidget *widget);
    // A click at `point` of the window, delivered to the topmost widget that takes touches.
    static void tapAt(const QPoint &point, Window *window = nullptr);
    // Scrolls `view` to `row` (column 0) and taps the middle of that cell.
    static void tapRow(QAbstractItemView *view, int row);
    // Taps the visible button with that title inside `root`; false when there is none.
    static bool tapButtonIn(QWidget *root, const QString &title);
    // Presses at `from` on the topmost widget that takes touches, moves to `to` in steps of
    // about 10 points and releases there, every event going to the pressed widget as with a
    // held mouse button.
    static void drag(const QPoint &from, const QPoint &to, Window *window = nullptr);
    // Presses the middle of `widget` (on whatever is on top there), holds it past the
    // long-press time on `clock` once the press has arrived (a list that scrolls by drag
    // delivers it late), then releases.
    static void longPress(QWidget *widget, ManualScheduler &clock);
    // Swipes a list row leftwards across most of its width, as to reveal its delete button.
    static void swipeRow(QAbstractItemView *view, int row);
    // The navigation bar title of the screen on top of the window's navigation stack.
    static QString navigationTitle(Window *window = nullptr);

    // Where tests leave files for review (the build's test output); pictures of screens go
    // there through ScreenCheck, which checks each one it writes.
    static QString outputDir();
};
