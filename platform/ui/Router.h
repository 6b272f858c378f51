#pragma once

#include <QString>
#include <QVariantMap>

class QWidget;

// Who may take a router event: a widget or a screen that answers true has consumed it.
class RouterEventHandler {
public:
    virtual ~RouterEventHandler() = default;
    virtual bool routerEventWithName(const QString &name, const QVariantMap &userInfo) = 0;
};

// Named events that climb from a tapped view to whoever acts on them, synchronously: each
// widget up the parent chain may consume the event, and a screen's root view hands it to its
// screen before going on to the widget that holds that view.
class Router {
public:
    // Answers whether anyone consumed it.
    static bool routerEventWithName(QWidget *from, const QString &name, const QVariantMap &userInfo);
};
