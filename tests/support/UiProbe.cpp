#include "tests/support/UiProbe.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LongPressRecognizer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/ManualScheduler.h"

#include <QAbstractItemView>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {
Window *resolve(Window *window)
{
    return window ? window : Window::keyWindow();
}

bool reallyVisible(const QWidget *widget)
{
    return widget && widget->isVisible();
}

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

QString UiProbe::noticeImage(Window *window)
{
    window = resolve(window);
    auto *panel = window ? window->findChild<QWidget *>(QStringLiteral("NoticeHUD")) : nullptr;
    if (!reallyVisible(panel))
        return {};
    auto *image = panel->findChild<QLabel *>(QStringLiteral("NoticeHUDImage"));
    return image && image->isVisible() ? image->accessibleName() : QStringLiteral("");
}

QStringList UiProbe::waitingHints(QWidget *view)
{
    QStringList hints;
    for (ProgressHUD *hud : view->findChildren<ProgressHUD *>(Qt::FindDirectChildrenOnly)) {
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

void UiProbe::tap(QWidget *widget)
{
    // Pending layouts first, so the widget is where the member sees it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto *window = qobject_cast<Window *>(widget->window());
    if (!window) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        return;
    }
    tapAt(widget->mapTo(window, widget->rect().center()), window);
}

void UiProbe::tapAt(const QPoint &point, Window *window)
{
    window = resolve(window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget *target = window->childAt(point);
    if (!target)
        target = window;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(window, point));
}

void UiProbe::tapRow(QAbstractItemView *view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    const QPoint centre = view->visualRect(index).center();
    tapAt(view->viewport()->mapTo(view->window(), centre), qobject_cast<Window *>(view->window()));
}

bool UiProbe::tapButtonIn(QWidget *root, const QString &title)
{
    QList<QPushButton *> shown;
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->isVisible())
            shown.append(button);
    }
    return ::tapButton(shown, title);
}

void UiProbe::drag(const QPoint &from, const QPoint &to, Window *window)
{
    window = resolve(window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget *target = window->childAt(from);
    if (!target)
        target = window;
    const auto local = [target, window](const QPoint &point) { return target->mapFrom(window, point); };
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, local(from));
    const QPoint distance = to - from;
    const int steps = qMax(1, distance.manhattanLength() / 10);
    for (int step = 1; step <= steps; ++step)
        QTest::mouseMove(target, local(from + distance * step / steps));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, local(to));
}

namespace {
// Sees a press reach `target` (or a widget over or under it).
class PressWatch : public QObject {
public:
    explicit PressWatch(QWidget *target)
        : m_target(target)
    {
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
    QPointer<QWidget> m_target;
    bool m_arrived = false;
};
} // namespace

void UiProbe::longPress(QWidget *widget, ManualScheduler &clock)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget *top = widget->window();
    const QPoint centre = widget->mapTo(top, widget->rect().center());
    QWidget *target = top->childAt(centre);
    if (!target)
        target = top;
    const QPoint local = target->mapFrom(top, centre);
    PressWatch watch(target);
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, local);
    // A list that scrolls by drag holds a press back for a quarter of a second of real time (to
    // tell it from a drag) and then delivers it: the hold counts from its delivery, however late
    // a loaded machine makes it.
    if (!EventLoopWait::until([&watch] { return watch.arrived(); }, 10000))
        qWarning("UiProbe::longPress: the press never reached the widget");
    clock.advance(LongPressRecognizer::kMinimumPressDuration + 100);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, local);
}

void UiProbe::swipeRow(QAbstractItemView *view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    const QPoint from = view->viewport()->mapTo(view->window(), QPoint(rect.right() - 10, rect.center().y()));
    const QPoint to = view->viewport()->mapTo(view->window(), QPoint(rect.left() + 20, rect.center().y()));
    drag(from, to, qobject_cast<Window *>(view->window()));
}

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

QString UiProbe::outputDir()
{
    QString dir = qEnvironmentVariable("VELMORA_TEST_OUTPUT");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/velmora-test-output");
    QDir().mkpath(dir);
    return dir;
}

