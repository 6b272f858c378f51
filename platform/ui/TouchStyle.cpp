/*
 * Installs a proxy over the current style that strips keyboard focus and hover tracking from each
 * button as it is polished.
 */
#include "platform/ui/TouchStyle.h"

#include <QAbstractButton>
#include <QApplication>

void TouchStyle::install()
{
    QStyle *current = QApplication::style();
    // A second call leaves the installed proxy in place rather than wrapping it in another one.
    if (!qobject_cast<TouchStyle *>(current))
        QApplication::setStyle(new TouchStyle(current->name()));
}

TouchStyle::TouchStyle(const QString &baseKey)
    : QProxyStyle(baseKey)
{
}

void TouchStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<QAbstractButton *>(widget)) {
        widget->setFocusPolicy(Qt::NoFocus);
        widget->setAttribute(Qt::WA_Hover, false);
    }
}
