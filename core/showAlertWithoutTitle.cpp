/*
 * Builds the alert on the heap with an empty title and shows it at once.
 */
#include "core/showAlertWithoutTitle.h"

#include "platform/ui/AlertView.h"

void showAlertWithoutTitle(const QString &message)
{
    (new AlertView(QString(), message, QStringLiteral("OK"), {}))->show();
}
