/*
 * Stores an integer tag as a dynamic widget property and finds widgets by it with a breadth-first
 * walk over child widgets.
 */
#include "platform/ui/ViewTag.h"

#include <QQueue>
#include <QWidget>

namespace {
const char kTagProperty[] = "velmoraTag";
}

void ViewTag::set(QWidget *view, int tag)
{
    view->setProperty(kTagProperty, tag);
}

int ViewTag::tag(const QWidget *view)
{
    return view->property(kTagProperty).toInt();
}

QWidget *ViewTag::viewWithTag(QWidget *root, int tag)
{
    QQueue<QWidget *> queue;
    queue.enqueue(root);
    while (!queue.isEmpty()) {
        QWidget *view = queue.dequeue();
        // Untagged views read as 0, so a search for 0 returns the first untagged view, often the
        // root itself.
        if (ViewTag::tag(view) == tag)
            return view;
        for (QObject *child : view->children()) {
            if (auto *widget = qobject_cast<QWidget *>(child))
                queue.enqueue(widget);
        }
    }
    return nullptr;
}
