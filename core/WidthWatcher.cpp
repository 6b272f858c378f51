/*
 * An event filter that calls a stored callback when a watched widget's width changes. follow makes
 * one parented to `context` and installs it on the widget, so it goes away when `context` is
 * destroyed.
 */
#include "core/WidthWatcher.h"

#include <QResizeEvent>
#include <QWidget>

WidthWatcher::WidthWatcher(QObject *context, std::function<void()> relayout)
    : QObject(context)
    , m_relayout(std::move(relayout))
{
}

void WidthWatcher::follow(QWidget *watched, QObject *context, std::function<void()> relayout)
{
    watched->installEventFilter(new WidthWatcher(context, std::move(relayout)));
}

bool WidthWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Going from 390x700 to 390x400 leaves rows as they are; going from 390 to 600 wide relays
        // them out.
        if (resize->oldSize().width() != resize->size().width())
            m_relayout();
    }
    // The event always passes on; the filter only watches.
    return QObject::eventFilter(watched, event);
}
