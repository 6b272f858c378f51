/*
 * Keeps a process-wide list of windows, the last live one being the key window, and lets each one
 * host a root screen, full-window overlays and a line of messages. Messages move through
 * showMessage, nextMessage and drawNextMessage; the single-shot hold timer and each message's
 * destroyed signal call back into that path, and drawnMessageChanged is sent only when the drawn
 * object changes. Overlays are tracked by an event filter on Show and Hide and by their destroyed
 * signal, building a stack of holders that records where the keyboard was before each one. A
 * focusChanged connection pushes the keyboard back into the topmost shown overlay. All these
 * connections use m_watch as context, so they end before the members they touch.
 */
#include "platform/ui/Window.h"

#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/TouchStyle.h"
#include "platform/ui/ViewController.h"

#include <QApplication>
#include <QList>
#include <QResizeEvent>

namespace {
// A function-local static list of guarded pointers; the newest window is appended last, and
// keyWindow prunes the nulls left by destroyed windows.
QList<QPointer<Window>> &windows()
{
    static QList<QPointer<Window>> list;
    return list;
}

// Marks widgets added through addOverlay; eventFilter and resizeEvent act only on widgets that
// carry it.
const char kOverlayProperty[] = "velmoraOverlay";
} // namespace

QSize Window::defaultSize()
{
    // For example "320x480" gives 320x480, while "0x480", "wide" or "1x2x3" fall back to 375x667.
    const QStringList parts = BuildSettings::value(QStringLiteral("WindowSize"), QStringLiteral("375x667"))
                                  .split(QLatin1Char('x'));
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
        return QSize(parts[0].toInt(), parts[1].toInt());
    return QSize(375, 667);
}

QSize Window::mainScreenSize()
{
    Window *key = keyWindow();
    return key ? key->size() : defaultSize();
}

Window::Window(const QSize &size, QWidget *parent)
    : QWidget(parent)
    , m_messageHold(new Timer(this))
{
    m_messageHold->setSingleShot(true);
    connect(m_messageHold, &Timer::timeout, this, &Window::nextMessage);
    // The app's window is a phone's, tapped by a finger.
    TouchStyle::install();
    connect(qApp, &QApplication::focusChanged, &m_watch,
            [this](QWidget *old, QWidget *now) { keepFocusInHolder(old, now); });
    setObjectName(QStringLiteral("window"));
    setFixedSize(size.isValid() ? size : defaultSize());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    windows().append(this);
}

Window::~Window()
{
    windows().removeAll(this);
}

bool Window::showMessage(QObject *message, const QString &says, int holdMs, std::function<void()> show,
                         std::function<void()> goAway)
{
    // Said again while it is still up or waiting: the member reads it once.
    if (!m_messages.isEmpty() && m_messages.last().says == says)
        return false;
    // Destroying the message object takes it out of the line through messageGone.
    connect(message, &QObject::destroyed, &m_watch, [this, message] { messageGone(message); });
    m_messages.append(Message{message, says, holdMs, std::move(show), std::move(goAway)});
    nextMessage();
    return true;
}

void Window::messageGone(QObject *message)
{
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages.at(i).object != message)
            continue;
        // Stops any later destroyed signal of this object from reaching messageGone a second time.
        disconnect(message, &QObject::destroyed, &m_watch, nullptr);
        m_messages.removeAt(i);
        // Only the first entry can be drawn; stopping the hold lets nextMessage draw the next one
        // at once instead of waiting for the rest of the removed message's time.
        if (i == 0 && m_messageDrawn) {
            m_messageDrawn = false;
            m_messageHold->stop();
        }
        nextMessage();
        return;
    }
}

void Window::nextMessage()
{
    drawNextMessage();
    QObject *drawn = drawnMessage();
    // With A drawn and B added while A's hold runs, A is still drawn, so nothing is sent.
    if (drawn == m_announced)
        return;
    m_announced = drawn;
    Q_EMIT drawnMessageChanged();
}

QObject *Window::drawnMessage() const
{
    return m_messageDrawn && !m_messages.isEmpty() ? m_messages.first().object : nullptr;
}

void Window::drawNextMessage()
{
    if (m_messageDrawn) {
        // When the hold ends and none waits, the drawn message stays up until another arrives or
        // messageGone removes it; the timer's timeout calls nextMessage again to make the swap.
        if (m_messages.size() < 2 || m_messageHold->isActive())
            return;
        // Read in full; the next one takes its place.
        const Message drawn = m_messages.takeFirst();
        // Disconnected before goAway, so a goAway that deletes the object does not re-enter
        // messageGone.
        disconnect(drawn.object, &QObject::destroyed, &m_watch, nullptr);
        m_messageDrawn = false;
        drawn.goAway();
    }
    if (m_messageDrawn || m_messages.isEmpty())
        return;
    m_messageDrawn = true;
    m_messageHold->start(m_messages.first().holdMs);
    // Drawn last: what it runs may end it at once.
    const std::function<void()> show = m_messages.first().show;
    show();
}

void Window::raiseNotice(QWidget *notice)
{
    notice->raise();
    if (!m_messageDrawn)
        return;
    // Re-raised so the notice ends up under the drawn message, but only when that message is a
    // direct child widget of this window.
    if (auto *message = qobject_cast<QWidget *>(m_messages.first().object); message && message->parentWidget() == this)
        message->raise();
}

Window *Window::keyWindow()
{
    QList<QPointer<Window>> &list = windows();
    list.removeAll(nullptr);
    return list.isEmpty() ? nullptr : list.last().data();
}

void Window::setRootViewController(ViewController *controller)
{
    // The same controller again gets no appearance calls.
    if (m_root == controller)
        return;
    QPointer<ViewController> old = m_root;
    if (old) {
        old->beginAppearance(false, false);
        if (old->isViewLoaded()) {
            old->view()->hide();
            // Detached, so the old view is no longer deleted with the window or laid out with it.
            old->view()->setParent(nullptr);
        }
        old->endAppearance(false, false);
    }
    m_root = controller;
    if (controller) {
        QWidget *view = controller->view();
        controller->beginAppearance(true, false);
        view->setParent(this);
        view->setGeometry(rect());
        // Lowered beneath any overlays and presented screens already in the window.
        view->lower();
        view->show();
        controller->endAppearance(true, false);
    }
}

ViewController *Window::rootViewController() const
{
    return m_root;
}

void Window::addOverlay(QWidget *view)
{
    view->setParent(this);
    view->setProperty(kOverlayProperty, true);
    view->setGeometry(rect());
    view->raise();
    view->installEventFilter(this);
    // The lambda passes nullptr because by the time destroyed is sent the holder's QPointer to
    // this overlay is already null, which is what overlayGone matches.
    connect(view, &QObject::destroyed, &m_watch, [this] { overlayGone(nullptr); });
    if (view->isVisible())
        overlayShown(view);
}

bool Window::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<QWidget *>(watched);
    // Only overlays still parented to this window count; the base filter runs afterwards, so no
    // event is swallowed.
    if (view && view->parentWidget() == this && view->property(kOverlayProperty).toBool()) {
        if (event->type() == QEvent::Show)
            overlayShown(view);
        else if (event->type() == QEvent::Hide)
            overlayGone(view);
    }
    return QWidget::eventFilter(watched, event);
}

void Window::overlayShown(QWidget *overlay)
{
    // A shown-again overlay leaves its old place in the stack and goes to the top instead of
    // appearing twice.
    overlayGone(overlay);
    // The window's focus child is where its keys go, active or not.
    QWidget *focused = focusWidget();
    // Only a focus widget inside this window and outside the new overlay is saved and cleared;
    // focus already inside the overlay stays.
    const bool behind = focused && isAncestorOf(focused) && !overlay->isAncestorOf(focused);
    m_holders.append(Holder{overlay, behind ? focused : nullptr});
    if (behind)
        focused->clearFocus();
}

// `overlay` null: those destroyed.
void Window::overlayGone(QWidget *overlay)
{
    QPointer<QWidget> giveBack;
    for (qsizetype i = m_holders.size() - 1; i >= 0; --i) {
        if (m_holders.at(i).overlay != overlay)
            continue;
        const Holder gone = m_holders.takeAt(i);
        // For example, with holders [A took f1, B took f2], hiding A leaves B; if f2 is gone or
        // inside A, B now gives f1 back when it goes.
        if (i == m_holders.size()) {
            giveBack = gone.focusBefore;
        } else {
            // Gone from beneath another overlay: that one gives the keyboard back to where this
            // one took it from, not into this one.
            QPointer<QWidget> &above = m_holders[i].focusBefore;
            if (!above || (gone.overlay && gone.overlay->isAncestorOf(above)))
                above = gone.focusBefore;
        }
    }
    QWidget *focused = focusWidget();
    if (overlay && focused && overlay->isAncestorOf(focused))
        focused->clearFocus();
    QWidget *holder = keyboardHolder();
    // The saved widget gets the keyboard only if it is visible, nothing has focus yet, and either
    // no overlay holds the keyboard or the one holding it contains it.
    if (giveBack && giveBack->isVisible() && !focusWidget() && (!holder || holder->isAncestorOf(giveBack)))
        giveBack->setFocus(Qt::OtherFocusReason);
}

QWidget *Window::keyboardHolder() const
{
    // Searches from the top; entries whose overlay is hidden or destroyed are skipped, not
    // removed.
    for (qsizetype i = m_holders.size() - 1; i >= 0; --i) {
        QWidget *overlay = m_holders.at(i).overlay;
        if (overlay && overlay->isVisible())
            return overlay;
    }
    return nullptr;
}

void Window::keepFocusInHolder(QWidget *old, QWidget *now)
{
    QWidget *holder = keyboardHolder();
    // Ignores moves outside this window, moves into the holder, and any move while no overlay is
    // shown.
    if (!holder || !now || !isAncestorOf(now) || holder->isAncestorOf(now) || holder == now)
        return;
    // Tab, a timer or the window's activation moved the keyboard behind the overlay.
    now->clearFocus();
    // The widget that had focus inside the overlay gets it back; otherwise no widget keeps the
    // focus.
    if (old && holder->isAncestorOf(old))
        old->setFocus(Qt::OtherFocusReason);
}

void Window::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a loaded root view is refitted, so a resize does not load it.
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setGeometry(rect());
    // Found through children and the property rather than m_holders, so hidden overlays are
    // resized too.
    for (QObject *child : children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (view && view->property(kOverlayProperty).toBool())
            view->setGeometry(rect());
    }
}

void Window::bringToFront()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// Overrides are not reached from QWidget's destructor, so a window being destroyed reports nothing.
void Window::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A minimised window that is shown still reports false here.
    Q_EMIT onScreenChanged(isOnScreen());
}

void Window::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT onScreenChanged(false);
}

void Window::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Minimising and restoring arrive as this change.
    if (event->type() == QEvent::WindowStateChange)
        Q_EMIT onScreenChanged(isOnScreen());
}
