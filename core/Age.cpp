/*
 * Computes ages in whole years. fromBirthday parses the text and hands it to between together with
 * today's date, which today derives from the current time of the Scheduler in use.
 */
#include "core/Age.h"

#include "platform/foundation/Scheduler.h"

#include <QDateTime>

int Age::between(const QDate &birthday, const QDate &today)
{
    if (!birthday.isValid() || !today.isValid() || birthday > today)
        return 0;
    int years = today.year() - birthday.year();
    // Month and day compared as numbers: 29 February is not reached on 28 February.
    if (today.month() < birthday.month() || (today.month() == birthday.month() && today.day() < birthday.day()))
        --years;
    return years;
}

int Age::fromBirthday(const QString &birthday)
{
    // QDate::fromString gives an invalid date for any other format, and between turns that into 0.
    return between(QDate::fromString(birthday, QStringLiteral("yyyy-MM-dd")), today());
}

QDate Age::today()
{
    return QDateTime::fromMSecsSinceEpoch(Scheduler::current()->now()).date();
}
