/*
 * Holds what one screen shows in the navigation bar and reports every edit through the single
 * changed signal. Bar button items handed in are forwarded too, so a listener only needs to watch
 * this object.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/BarButtonItem.h"

#include <QWidget>

void NavigationItem::setTitle(const QString &title)
{
    // An equal title returns without a signal; the other setters emit even when the value is
    // unchanged.
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT changed();
}

void NavigationItem::setTitleView(QWidget *view)
{
    m_titleView = view;
    Q_EMIT changed();
}

void NavigationItem::adopt(const QList<BarButtonItem *> &items)
{
    for (BarButtonItem *item : items) {
        // Items that already have a parent keep it; only parentless items become owned here.
        if (!item->parent())
            item->setParent(this);
        // UniqueConnection stops an item that is set again from emitting changed twice per edit.
        connect(item, &BarButtonItem::changed, this, &NavigationItem::changed, Qt::UniqueConnection);
    }
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem *item)
{
    setLeftBarButtonItems(item ? QList<BarButtonItem *>{item} : QList<BarButtonItem *>{});
}

void NavigationItem::setRightBarButtonItem(BarButtonItem *item)
{
    setRightBarButtonItems(item ? QList<BarButtonItem *>{item} : QList<BarButtonItem *>{});
}

void NavigationItem::setLeftBarButtonItems(const QList<BarButtonItem *> &items)
{
    adopt(items);
    m_left = items;
    Q_EMIT changed();
}

void NavigationItem::setRightBarButtonItems(const QList<BarButtonItem *> &items)
{
    adopt(items);
    m_right = items;
    Q_EMIT changed();
}

void NavigationItem::setHidesBackButton(bool hides)
{
    m_hidesBackButton = hides;
    Q_EMIT changed();
}

void NavigationItem::setBackTitle(const QString &title)
{
    m_backTitle = title;
    Q_EMIT changed();
}
