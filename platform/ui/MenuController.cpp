/*
 * Shows a strip of item buttons on the target's window and hides it again. setMenuItems() and
 * setTargetRect() must come first, because setMenuVisible(true) builds a fresh strip from them
 * each time. While the strip is shown, an application-wide event filter hides it on any press
 * outside it. Hiding always deletes the strip and removes the filter.
 */
#include "platform/ui/MenuController.h"

#include "platform/ui/TextLayout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

namespace {
constexpr int kStripHeight = 36;
constexpr int kGap = 4;
} // namespace

MenuController::MenuController(QObject *parent)
    : QObject(parent)
{
}

MenuController::~MenuController()
{
    // The strip's parent is the target's window, not this controller, so it is deleted here. The
    // QPointer is null if the window already took it.
    delete m_strip;
}

void MenuController::setMenuItems(const QList<Item> &items)
{
    m_items = items;
    // New items do not rebuild a strip that is showing; they hide it.
    if (m_strip)
        setMenuVisible(false);
}

QStringList MenuController::itemTitles() const
{
    QStringList titles;
    for (const Item &item : m_items)
        titles << item.title;
    return titles;
}

void MenuController::setTargetRect(const QRect &rect, QWidget *view)
{
    m_rect = rect;
    m_target = view;
}

bool MenuController::isMenuVisible() const
{
    return m_strip && m_strip->isVisible();
}

QWidget *MenuController::menuView() const
{
    return isMenuVisible() ? m_strip.data() : nullptr;
}

void MenuController::setMenuVisible(bool visible)
{
    // Any existing strip is torn down first. m_strip is cleared at once, so isMenuVisible() is
    // false while deleteLater() is still pending.
    if (m_strip) {
        qApp->removeEventFilter(this);
        m_strip->deleteLater();
        m_strip = nullptr;
    }
    // With no items, or with the target view gone, the menu stays hidden.
    if (!visible || m_items.isEmpty() || !m_target)
        return;
    QWidget *window = m_target->window();
    auto *strip = new QWidget(window);
    strip->setObjectName(QStringLiteral("MenuStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#MenuStrip { background: rgba(0,0,0,220); border-radius: 6px; }"
                                        "QPushButton { color: white; background: transparent; border: none;"
                                        " padding: 0 12px; }"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < m_items.size(); ++i) {
        auto *button = new QPushButton(m_items.at(i).title, strip);
        button->setFont(TextLayout::systemFont(14));
        button->setFixedHeight(kStripHeight);
        connect(button, &QPushButton::clicked, this, [this, i] { choose(i); });
        row->addWidget(button);
    }
    strip->adjustSize();
    // Centred above the target, below it when there is no room above, kept on the window.
    const QRect target(m_target->mapTo(window, m_rect.topLeft()), m_rect.size());
    // Example with a strip 36 tall: a target at top 10 gives y = 10 - 36 - 4 = -30. That is below
    // 0, so the strip goes to the target's bottom + 4.
    int y = target.top() - kStripHeight - kGap;
    if (y < 0)
        y = target.bottom() + kGap;
    // Example: window 375, strip 120, target centre 350. Then 350 - 60 = 290 is clamped to 375 -
    // 120 = 255.
    const int x = qBound(0, target.center().x() - strip->width() / 2, qMax(0, window->width() - strip->width()));
    strip->setGeometry(x, qBound(0, y, qMax(0, window->height() - kStripHeight)), strip->width(), kStripHeight);
    strip->show();
    strip->raise();
    m_strip = strip;
    qApp->installEventFilter(this);
}

bool MenuController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && m_strip) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The outside press is not consumed, so it still reaches the widget that was pressed.
        if (widget && widget != m_strip && !m_strip->isAncestorOf(widget))
            setMenuVisible(false);
    }
    return QObject::eventFilter(watched, event);
}

void MenuController::choose(int index)
{
    // The action is copied out before hiding, and the menu is hidden before it runs. The action
    // can therefore show a menu again or replace the items. An out-of-range index yields an empty
    // action, and nothing runs.
    const std::function<void()> action = m_items.value(index).action;
    setMenuVisible(false);
    if (action)
        action();
}
