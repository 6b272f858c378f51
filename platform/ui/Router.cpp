#include "platform/ui/Router.h"

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QWidget>

bool Router::routerEventWithName(QWidget *from, const QString &name, const QVariantMap &userInfo)
{
    // A handler may close the screen it sits on: the walk ends with the widget it stands on.
    QPointer<QWidget> widget = from;
    while (widget) {
        if (auto *handler = dynamic_cast<RouterEventHandler *>(widget.data());
            handler && handler->routerEventWithName(name, userInfo))
            return true;
        if (!widget)
            return false;
        if (auto *handler = dynamic_cast<RouterEventHandler *>(ViewController::controllerOfView(widget));
            handler && handler->routerEventWithName(name, userInfo))
            return true;
        if (!widget)
            return false;
        widget = widget->parentWidget();
    }
    return false;
}
