/*
 * Drives and inspects the app's widgets as a finger and eyes would. Finders read toasts, notices,
 * alerts, sheets and titles from the window. Tap, press and drag helpers first flush queued calls
 * and layouts with layOut(), then check with tapFault() and reaches() that the topmost widget at
 * the point is the target or passes taps to it. Mouse events go straight to the window system
 * handle, so the test can inspect state before the event loop runs. Failed checks report through
 * QTest at the caller's file and line and return false.
 */
#include "tests/support/UiProbe.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LongPressRecognizer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/ManualScheduler.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollerProperties>
#include <QSize>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {
// A null window means the key window.
Window *resolve(Window *window)
{
    return window ? window : Window::keyWindow();
}

QWidget *resolve(QWidget *window)
{
    return window ? window : Window::keyWindow();
}

// Null counts as not shown, so a failed cast can be passed straight in.
bool reallyVisible(const QWidget *widget)
{
    return widget && widget->isVisible();
}

// Scans only the window's direct children and keeps the last visible one of type T, in child
// order.
template<typename T>
T *topmost(Window *window)
{
    if (!window)
        return nullptr;
    T *found = nullptr;
    for (QObject *child : window->children()) {
        auto *candidate = qobject_cast<T *>(child);
        if (reallyVisible(candidate))
            found = candidate;
    }
    return found;
}

// The first button whose text equals title exactly wins, ampersands included; the result is false
// when none matches.
bool tapButton(const QList<QPushButton *> &buttons, const QString &title)
{
    for (QPushButton *button : buttons) {
        if (button->text() == title) {
            UiProbe::tap(button);
            return true;
        }
    }
    return false;
}
} // namespace

// Collects the shown HUDs named "toast" among the window's direct children, in child order;
// toastText() takes the last.
QStringList UiProbe::toastTexts(Window *window)
{
    QStringList texts;
    window = resolve(window);
    if (!window)
        return texts;
    for (QObject *child : window->children()) {
        auto *hud = qobject_cast<ProgressHUD *>(child);
        if (hud && hud->objectName() == QLatin1String("toast") && hud->isShown())
            texts.append(hud->labelText());
    }
    return texts;
}

QString UiProbe::toastText(Window *window)
{
    const QStringList texts = toastTexts(window);
    return texts.isEmpty() ? QString() : texts.last();
}

// Returns null when no notice panel shows, an empty non-null string when the panel shows without
// its label, and the label's text otherwise; noticeShown() rests on the null-versus-empty
// difference.
QString UiProbe::noticeText(Window *window)
{
    window = resolve(window);
    if (!window)
        return {};
    auto *panel = window->findChild<QWidget *>(QStringLiteral("NoticeHUD"));
    if (!reallyVisible(panel))
        return {};
    auto *label = panel->findChild<QLabel *>(QStringLiteral("NoticeHUDLabel"));
    return label && label->isVisible() ? label->text() : QStringLiteral("");
}

bool UiProbe::noticeShown(Window *window)
{
    return !noticeText(window).isNull();
}

// Follows the same null-versus-empty rule, giving the image label's accessible name.
QString UiProbe::noticeImage(Window *window)
{
    window = resolve(window);
    auto *panel = window ? window->findChild<QWidget *>(QStringLiteral("NoticeHUD")) : nullptr;
    if (!reallyVisible(panel))
        return {};
    auto *image = panel->findChild<QLabel *>(QStringLiteral("NoticeHUDImage"));
    return image && image->isVisible() ? image->accessibleName() : QStringLiteral("");
}

// Searches the whole subtree of view, which must not be null, and keeps the labels of shown
// indeterminate HUDs.
QStringList UiProbe::waitingHints(QWidget *view)
{
    QStringList hints;
    for (ProgressHUD *hud : view->findChildren<ProgressHUD *>()) {
        if (hud->isShown() && hud->mode() == ProgressHUD::Mode::Indeterminate)
            hints.append(hud->labelText());
    }
    return hints;
}

AlertView *UiProbe::alert(Window *window)
{
    return topmost<AlertView>(resolve(window));
}

ActionSheet *UiProbe::actionSheet(Window *window)
{
    return topmost<ActionSheet>(resolve(window));
}

// The alert's buttons are searched at any depth, shown or not.
bool UiProbe::tapAlertButton(const QString &title, Window *window)
{
    AlertView *view = alert(window);
    return view && tapButton(view->findChildren<QPushButton *>(), title);
}

bool UiProbe::tapSheetButton(const QString &title, Window *window)
{
    ActionSheet *view = actionSheet(window);
    return view && tapButton(view->findChildren<QPushButton *>(), title);
}

// point is in window coordinates; when no child lies there, the window itself is the hit.
QWidget *UiProbe::hitAt(QWidget *window, const QPoint &point)
{
    QWidget *hit = window->childAt(point);
    return hit ? hit : window;
}

// A tap reaches the widget in three cases: the hit is the widget or inside it; the hit is an
// ancestor and some widget between them lets mouse events through; or the hit is elsewhere but a
// button at or above it covers the widget's whole rectangle.
bool UiProbe::reaches(const QWidget *widget, const QWidget *hit)
{
    if (hit == widget || widget->isAncestorOf(hit))
        return true;
    if (hit->isAncestorOf(widget)) {
        for (const QWidget *part = widget; part != hit; part = part->parentWidget()) {
            if (part->testAttribute(Qt::WA_TransparentForMouseEvents))
                return true;
        }
        return false;
    }
    // A button laid over the whole of a widget takes its taps for it (a picker row's field).
    const QWidget *window = widget->window();
    // The nearest button above the hit decides, and only if its rectangle contains all of covered.
    const QRect covered(widget->mapTo(window, QPoint()), widget->size());
    for (const QWidget *part = hit; part && part != window; part = part->parentWidget()) {
        if (qobject_cast<const QAbstractButton *>(part))
            return QRect(part->mapTo(window, QPoint()), part->size()).contains(covered);
    }
    return false;
}

// Gives the class name, the object name if set, and up to 40 characters of text, as in QPushButton
// sendButton "Send"; an empty line edit shows its placeholder.
QString UiProbe::describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    QString text;
    if (const auto *control = qobject_cast<const ControlButton *>(widget))
        text = control->currentTitle();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    else if (const auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (const auto *field = qobject_cast<const QLineEdit *>(widget))
        text = field->text().isEmpty() ? field->placeholderText() : field->text();
    QString described = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        described += QLatin1Char(' ') + widget->objectName();
    if (!text.isEmpty())
        described += QStringLiteral(" \"%1\"").arg(text.left(40));
    return described;
}

QString UiProbe::describeHit(const QWidget *hit)
{
    QString described = UiProbe::describe(hit);
    // Climbs while a widget has no name of its own, or only a "qt_" one, adding " in <parent>"
    // each time, so an anonymous viewport reads as part of its named list.
    for (const QWidget *part = hit; part->parentWidget() && !part->isWindow(); part = part->parentWidget()) {
        const QString name = part->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            break;
        described += QStringLiteral(" in ") + UiProbe::describe(part->parentWidget());
    }
    return described;
}

// Empty when a tap at the middle would reach the widget; otherwise it names the first problem
// found: no widget, hidden, middle outside the window, or covered.
QString UiProbe::tapFault(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("no widget to tap");
    if (!widget->isVisible())
        return QStringLiteral("%1 is not shown").arg(describe(widget));
    QWidget *window = widget->window();
    // A 100 x 40 widget at (20, 600) of the window has rect().center() (49, 19), so its middle is
    // (69, 619).
    const QPoint centre = widget->mapTo(window, widget->rect().center());
    if (!window->rect().contains(centre))
        return QStringLiteral("the middle of %1 lies at (%2, %3), outside the window (%4 x %5)")
            .arg(describe(widget))
            .arg(centre.x())
            .arg(centre.y())
            .arg(window->width())
            .arg(window->height());
    const QWidget *hit = hitAt(window, centre);
    if (!reaches(widget, hit))
        return QStringLiteral("a tap on %1 lands on %2, at (%3, %4) of the window")
            .arg(describe(widget), describeHit(hit))
            .arg(centre.x())
            .arg(centre.y());
    return {};
}

namespace {
// qVerify(false) records the failure and returns false, which callers pass back.
bool failed(const QString &fault, const char *file, int line)
{
    return QTest::qVerify(false, "the tap reaches the widget", qPrintable(fault), file, line);
}

// What the event loop would have done before a finger comes down, so every widget is where
// the member sees it: queued calls (rows made for a list just reloaded), posted layouts, and
// the layout a list reset a moment ago still owes, which moves its rows' widgets. Deletions
// wait: the test may still hold what they would take.
void layOut()
{
    // Queued calls go first, since they can add the rows and widgets that the layouts then place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
            if (view->isVisible())
                view->indexAt(QPoint()); // lays out what the view still owes, if anything
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// A finger scrolls a widget into view before it taps it.
void scrollTo(QWidget *widget)
{
    for (QWidget *part = widget; part; part = part->parentWidget()) {
        // A QScrollArea's content sits in its viewport, so the area is the content's grandparent;
        // only the innermost area holding the widget is scrolled, and a widget that is itself the
        // content is not.
        auto *area = qobject_cast<QScrollArea *>(part->parentWidget() ? part->parentWidget()->parentWidget() : nullptr);
        if (area && area->widget() == part && part != widget) {
            area->ensureWidgetVisible(widget);
            break;
        }
    }
    layOut();
}
} // namespace

// A null widget skips scrolling and fails in tapFault() as "no widget to tap".
bool UiProbe::tap(QWidget *widget, const char *file, int line)
{
    layOut();
    if (widget)
        scrollTo(widget);
    if (const QString fault = tapFault(widget); !fault.isEmpty())
        return failed(fault, file, line);
    QWidget *window = widget->window();
    tapAt(widget->mapTo(window, widget->rect().center()), window);
    return true;
}

// The reverse of tap(): this passes only when something covers the shown widget, and then taps its
// middle, so whatever lies over it gets the tap; nothing is scrolled.
bool UiProbe::tapCovered(QWidget *widget, const char *file, int line)
{
    layOut();
    if (!widget || !widget->isVisible())
        return failed(QStringLiteral("%1 is not shown").arg(describe(widget)), file, line);
    if (tapFault(widget).isEmpty())
        return failed(QStringLiteral("nothing covers %1").arg(describe(widget)), file, line);
    QWidget *window = widget->window();
    tapAt(widget->mapTo(window, widget->rect().center()), window);
    return true;
}

namespace {
// A left-button event at `point` of `window`, through the window system as a finger's comes:
// the application finds the widget on top there for a press and sends moves and the release
// where the press went. (QTest's events for a window run the event loop after them: a test
// could no longer see what the tap started.)
void sendMouse(QWidget *window, const QPoint &point, QEvent::Type type)
{
    QWindow *handle = window->windowHandle();
    if (!handle) {
        qWarning("UiProbe: the window is not shown");
        return;
    }
    using QTestPrivate::qtestMouseButtons;
    // qtestMouseButtons keeps the buttons held down across calls: a press sets left, a release
    // clears it, and a move leaves it, so a move after a press is a drag.
    if (type != QEvent::MouseMove)
        qtestMouseButtons.setFlag(Qt::LeftButton, type == QEvent::MouseButtonPress);
    const QPointF local(point);
    QTest::lastMouseTimestamp += 1;
    qt_handleMouseEvent(handle, local, handle->mapToGlobal(local), qtestMouseButtons,
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, type, Qt::NoModifier,
                        QTest::lastMouseTimestamp);
    // The next tap is a tap of its own, not the second of a double click.
    if (type == QEvent::MouseButtonRelease)
        QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
}

// at is in the widget's coordinates, defaulting to its middle; the result is in window
// coordinates.
QPoint pointOf(const QWidget *widget, const std::optional<QPoint> &at)
{
    return widget->mapTo(widget->window(), at.value_or(widget->rect().center()));
}
} // namespace

bool UiProbe::resizeWindow(QWidget *window, const QSize &size, const char *file, int line)
{
    // The app's window keeps one size (a phone's screen): a test sets another as the window's
    // only size; a shown window's new size comes back from the window system a moment later.
    window->setFixedSize(size);
    // When the wait gives up, the check fails, naming the size the window kept.
    if (!EventLoopWait::until([&] { return window->size() == size; }))
        return QTest::qVerify(false, "the window takes its new size",
                              qPrintable(QStringLiteral("it stays %1 x %2").arg(window->width()).arg(window->height())),
                              file, line);
    layOut();
    return true;
}

// No hit check is made: whatever lies on top at point gets the tap.
void UiProbe::tapAt(const QPoint &point, QWidget *window)
{
    window = resolve(window);
    layOut();
    sendMouse(window, point, QEvent::MouseButtonPress);
    sendMouse(window, point, QEvent::MouseButtonRelease);
}

// Sends only the press, for moveTo() and release() to follow; unlike tap() it does not scroll or
// require the middle, and at may pick another point.
bool UiProbe::press(QWidget *widget, std::optional<QPoint> at, const char *file, int line)
{
    layOut();
    if (!widget || !widget->isVisible())
        return failed(QStringLiteral("%1 is not shown").arg(describe(widget)), file, line);
    QWidget *window = widget->window();
    const QPoint point = pointOf(widget, at);
    const QWidget *hit = hitAt(window, point);
    if (!reaches(widget, hit))
        return failed(QStringLiteral("a press on %1 lands on %2, at (%3, %4) of the window")
                          .arg(describe(widget), describeHit(hit))
                          .arg(point.x())
                          .arg(point.y()),
                      file, line);
    sendMouse(window, point, QEvent::MouseButtonPress);
    return true;
}

// No layout pass and no checks are made here.
void UiProbe::moveTo(QWidget *widget, const QPoint &at)
{
    sendMouse(widget->window(), pointOf(widget, at), QEvent::MouseMove);
}

void UiProbe::release(QWidget *widget, const QPoint &at)
{
    sendMouse(widget->window(), pointOf(widget, at), QEvent::MouseButtonRelease);
}

// Scrolls row (column 0, top level) into view, then taps the middle of the part of its cell the
// viewport shows.
bool UiProbe::tapRow(QAbstractItemView *view, int row, const char *file, int line)
{
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    layOut();
    QWidget *viewport = view->viewport();
    // A cell from y -20 to 23 clips to 0 to 23, so its centre y is 11.
    const QRect cell = view->visualRect(index) & viewport->rect();
    if (cell.isEmpty())
        return failed(QStringLiteral("row %1 of %2 is not shown").arg(row).arg(describe(view)), file, line);
    QWidget *window = view->window();
    const QPoint centre = viewport->mapTo(window, cell.center());
    const QWidget *hit = hitAt(window, centre);
    if (!reaches(viewport, hit))
        return failed(QStringLiteral("a tap on row %1 of %2 lands on %3, at (%4, %5) of the window")
                          .arg(row)
                          .arg(describe(view), describeHit(hit))
                          .arg(centre.x())
                          .arg(centre.y()),
                      file, line);
    tapAt(centre, window);
    return true;
}

// Every top-level window's visible bars are searched; when several show the item, the last one
// found is tapped.
bool UiProbe::tapBarItem(BarButtonItem *item, const char *file, int line)
{
    if (!item)
        return failed(QStringLiteral("no bar button item to tap"), file, line);
    layOut();
    QWidget *shown = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (NavigationBar *bar : window->findChildren<NavigationBar *>()) {
            QWidget *view = bar->isVisible() ? bar->viewOfItem(item) : nullptr;
            if (view && view->isVisible())
                shown = view;
        }
    }
    if (!shown)
        return failed(QStringLiteral("no navigation bar shows the item \"%1\"").arg(item->title()), file, line);
    return tap(shown, file, line);
}

// Only shown push buttons are tried, and title must match exactly.
bool UiProbe::tapButtonIn(QWidget *root, const QString &title)
{
    QList<QPushButton *> shown;
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->isVisible())
            shown.append(button);
    }
    return ::tapButton(shown, title);
}

// Compares exact text: a ControlButton's current title, another button's text without ampersands,
// or a label's text; any other shown widget has empty text and so matches only an empty text.
QList<QWidget *> UiProbe::widgetsShowing(QWidget *root, const QString &text)
{
    QList<QWidget *> found;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisible())
            continue;
        QString shown;
        if (const auto *control = qobject_cast<const ControlButton *>(widget))
            shown = control->currentTitle();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            shown = QString(button->text()).remove(QLatin1Char('&'));
        else if (const auto *label = qobject_cast<const QLabel *>(widget))
            shown = label->text();
        if (shown == text)
            found.append(widget);
    }
    return found;
}

// Exactly one match is needed; none or several fail, naming the candidates. A null root counts as
// none.
bool UiProbe::tapText(QWidget *root, const QString &text, const char *file, int line)
{
    const QList<QWidget *> found = root ? widgetsShowing(root, text) : QList<QWidget *>();
    if (found.size() != 1) {
        QStringList named;
        for (const QWidget *widget : found)
            named.append(describe(widget));
        return failed(found.isEmpty() ? QStringLiteral("nothing shown writes \"%1\"").arg(text)
                                      : QStringLiteral("several widgets write \"%1\": %2").arg(text, named.join(QStringLiteral(", "))),
                      file, line);
    }
    return tap(found.constFirst(), file, line);
}

void UiProbe::drag(const QPoint &from, const QPoint &to, QWidget *window)
{
    dragPausing(from, to, window, 0);
}

// drag sends its events back to back; this one runs the event loop 16 ms before each move and
// before the release.
void UiProbe::slowDrag(const QPoint &from, const QPoint &to, QWidget *window)
{
    dragPausing(from, to, window, 16);
}

void UiProbe::dragPausing(const QPoint &from, const QPoint &to, QWidget *window, int pause)
{
    window = resolve(window);
    layOut();
    sendMouse(window, from, QEvent::MouseButtonPress);
    const QPoint distance = to - from;
    // One move per 10 pixels of Manhattan distance, at least one: from (0, 0) to (30, 40) is 70,
    // so 7 moves, the last landing exactly on to.
    const int steps = qMax(1, distance.manhattanLength() / 10);
    for (int step = 1; step <= steps; ++step) {
        if (pause > 0)
            QTest::qWait(pause);
        sendMouse(window, from + distance * step / steps, QEvent::MouseMove);
    }
    if (pause > 0)
        QTest::qWait(pause);
    sendMouse(window, to, QEvent::MouseButtonRelease);
}

namespace {
// Sees a press reach `target` (or a widget over or under it).
class PressWatch : public QObject {
public:
    explicit PressWatch(QWidget *target)
        : m_target(target)
    {
        // An application-wide filter sees each press before its receiver, even one a scroller
        // delivers late; it never consumes the event.
        qApp->installEventFilter(this);
    }
    bool arrived() const { return m_arrived; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && m_target && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            m_arrived = m_arrived || widget == m_target || m_target->isAncestorOf(widget) || widget->isAncestorOf(m_target);
        }
        return false;
    }

private:
    // Becomes null if the target is deleted, and no press matches after that.
    QPointer<QWidget> m_target;
    bool m_arrived = false;
};
} // namespace

// Checks like tap() without scrolling, presses, then waits up to 10 s of real time for the press
// to arrive; a press that never arrives only warns, and the call still returns true.
bool UiProbe::longPress(QWidget *widget, ManualScheduler &clock, const char *file, int line)
{
    layOut();
    if (const QString fault = tapFault(widget); !fault.isEmpty())
        return failed(fault, file, line);
    QWidget *top = widget->window();
    const QPoint centre = widget->mapTo(top, widget->rect().center());
    // The watch follows the widget actually hit, which may be inside or over widget.
    PressWatch watch(hitAt(top, centre));
    sendMouse(top, centre, QEvent::MouseButtonPress);
    // A list that scrolls by drag holds a press back for a quarter of a second of real time (to
    // tell it from a drag) and then delivers it: the hold counts from its delivery, however late
    // a loaded machine makes it.
    if (!EventLoopWait::until([&watch] { return watch.arrived(); }, 10000))
        qWarning("UiProbe::longPress: the press never reached the widget");
    // The hold passes on the manual clock, 100 past the recognizer's minimum, with no real time
    // spent.
    clock.advance(LongPressRecognizer::kMinimumPressDuration + 100);
    sendMouse(top, centre, QEvent::MouseButtonRelease);
    return true;
}

// Drags leftwards across the row at its vertical middle, ending 20 pixels right of its left edge.
void UiProbe::swipeRow(QAbstractItemView *view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    layOut();
    const QRect rect = view->visualRect(index);
    QWidget *viewport = view->viewport();
    QWidget *window = view->window();
    // A finger starts on the row where it shows, left of what lies over its right end (a
    // letter index).
    QPoint from = viewport->mapTo(window, QPoint(rect.right() - 10, rect.center().y()));
    // Moves the start left 5 pixels at a time while something else lies over the list there,
    // giving up near the row's left end; the drag happens either way.
    while (from.x() > rect.left() + 60 && !reaches(viewport, hitAt(window, from)))
        from.rx() -= 5;
    const QPoint to = viewport->mapTo(window, QPoint(rect.left() + 20, rect.center().y()));
    drag(from, to, window);
}

// The title of the last visible bar found anywhere in the window; empty when none shows.
QString UiProbe::navigationTitle(Window *window)
{
    window = resolve(window);
    if (!window)
        return {};
    QString title;
    for (NavigationBar *bar : window->findChildren<NavigationBar *>()) {
        if (bar->isVisible())
            title = bar->titleText();
    }
    return title;
}

// Rests past the scroller's press delay, so a list scrolling by drag has delivered the press
// before the finger moves, then moves in four equal steps and releases at to; from and to are in
// the widget's coordinates.
bool UiProbe::restThenDrag(QWidget *widget, const QPoint &from, const QPoint &to, const char *file, int line)
{
    if (!press(widget, from, file, line))
        return false;
    const qreal delay = QScrollerProperties().scrollMetric(QScrollerProperties::MousePressEventDelay).toReal();
    // With the default delay of 0.25 s, this waits 400 ms.
    QTest::qWait(int(delay * 1000) + 150);
    for (int step = 1; step <= 4; ++step)
        moveTo(widget, from + (to - from) * step / 4);
    release(widget, to);
    return true;
}

// Commits the whole text to the focus widget through one input method event, so any characters go
// in without key events; false when nothing has focus.
bool UiProbe::type(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(focus, &commit);
    return true;
}

// Clicks one key per character by its Latin-1 code; a character outside Latin-1 becomes 0.
void UiProbe::pressKeys(const QString &text, QWidget *window)
{
    window = resolve(window);
    QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!handle) {
        qWarning("UiProbe: the window is not shown");
        return;
    }
    for (const QChar c : text)
        QTest::keyClick(handle, c.toLatin1());
}

// Creates the folder on each call, and returns the path even when it could not be made.
QString UiProbe::outputDir()
{
    QString dir = qEnvironmentVariable("VELMORA_TEST_OUTPUT");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/velmora-test-output");
    QDir().mkpath(dir);
    return dir;
}

