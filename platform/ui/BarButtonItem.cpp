/*
 * Holds one bar button's content (title, icon or custom widget), its enabled flag and its action.
 * trigger runs the action only while the item is enabled and the context object still exists.
 */
#include "platform/ui/BarButtonItem.h"

#include <QWidget>

BarButtonItem::BarButtonItem(const QString &title, QObject *parent)
    : QObject(parent)
    , m_title(title)
{
}

BarButtonItem::BarButtonItem(const QIcon &image, QObject *parent)
    : QObject(parent)
    , m_image(image)
{
}

BarButtonItem::BarButtonItem(QWidget *customView, QObject *parent)
    : QObject(parent)
    , m_customView(customView)
{
}

BarButtonItem::~BarButtonItem()
{
    // The QPointer is null if the view was already destroyed elsewhere, and deleting null does
    // nothing.
    delete m_customView.data();
}

void BarButtonItem::setAction(QObject *context, std::function<void()> action)
{
    m_context = context;
    m_action = std::move(action);
}

void BarButtonItem::trigger()
{
    if (m_enabled && m_context && m_action)
        m_action();
}

void BarButtonItem::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // A custom view is enabled or disabled along with the item.
    if (m_customView)
        m_customView->setEnabled(enabled);
    Q_EMIT changed();
}
