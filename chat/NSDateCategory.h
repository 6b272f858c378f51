#pragma once

#include <QDateTime>
#include <QString>

// The chat's time texts and the calendar helpers around them. Dates are instants; days,
// midnights and components are those of the device's time zone (DateFormatter), and "now" is
// the app's clock (Scheduler). Safe on any thread.
class NSDateCategory {
public:
    static QDateTime now();

    // A value above 140,000,000,000 is milliseconds since 1970, any other seconds.
    static QDateTime dateWithTimeIntervalInMilliSecondSince1970(double value);
    static QString formattedTimeFromTimeInterval(qint64 timestamp);
    // Today: the time in the band of its hour; yesterday: the yesterday form; any other day
    // (tomorrow included) the full date, all by calendar day in the device's time zone.
    static QString formattedTime(const QDateTime &date);

    // Relative descriptions.
    static QString timeIntervalDescription(const QDateTime &date);
    static QString minuteDescription(const QDateTime &date);
    static QString formattedDateDescription(const QDateTime &date);
    static double timeIntervalSince1970InMilliSecond(const QDateTime &date);

    // Fixed-length steps from now (days of 86400 s).
    static QDateTime dateWithDaysFromNow(qint64 days);
    static QDateTime dateWithDaysBeforeNow(qint64 days);
    static QDateTime dateTomorrow();
    static QDateTime dateYesterday();
    static QDateTime dateWithHoursFromNow(qint64 hours);
    static QDateTime dateWithHoursBeforeNow(qint64 hours);
    static QDateTime dateWithMinutesFromNow(qint64 minutes);
    static QDateTime dateWithMinutesBeforeNow(qint64 minutes);
    static QDateTime dateByAddingDays(const QDateTime &date, qint64 days);
    static QDateTime dateBySubtractingDays(const QDateTime &date, qint64 days);
    static QDateTime dateByAddingHours(const QDateTime &date, qint64 hours);
    static QDateTime dateBySubtractingHours(const QDateTime &date, qint64 hours);
    static QDateTime dateByAddingMinutes(const QDateTime &date, qint64 minutes);
    static QDateTime dateBySubtractingMinutes(const QDateTime &date, qint64 minutes);

    // Calendar comparisons.
    static bool isEqualToDateIgnoringTime(const QDateTime &date, const QDateTime &other);
    static bool isToday(const QDateTime &date);
    static bool isTomorrow(const QDateTime &date);
    static bool isYesterday(const QDateTime &date);
    static bool isSameWeekAsDate(const QDateTime &date, const QDateTime &other);
    static bool isThisWeek(const QDateTime &date);
    static bool isNextWeek(const QDateTime &date);
    static bool isLastWeek(const QDateTime &date);
    static bool isSameMonthAsDate(const QDateTime &date, const QDateTime &other);
    static bool isThisMonth(const QDateTime &date);
    static bool isSameYearAsDate(const QDateTime &date, const QDateTime &other);
    static bool isThisYear(const QDateTime &date);
    static bool isNextYear(const QDateTime &date);
    static bool isLastYear(const QDateTime &date);
    static bool isEarlierThanDate(const QDateTime &date, const QDateTime &other);
    static bool isLaterThanDate(const QDateTime &date, const QDateTime &other);
    static bool isInPast(const QDateTime &date);
    static bool isInFuture(const QDateTime &date);
    static bool isTypicallyWeekend(const QDateTime &date);
    static bool isTypicallyWorkday(const QDateTime &date);

    // Intervals, truncated toward zero; "after" counts from `other` to `date`.
    static QDateTime dateAtStartOfDay(const QDateTime &date);
    struct Components {
        int years = 0;
        int months = 0;
        qint64 days = 0;
        qint64 hours = 0;
        qint64 minutes = 0;
        qint64 seconds = 0;
    };
    static Components componentsWithOffsetFromDate(const QDateTime &date, const QDateTime &other);
    static qint64 minutesAfterDate(const QDateTime &date, const QDateTime &other);
    static qint64 minutesBeforeDate(const QDateTime &date, const QDateTime &other);
    static qint64 hoursAfterDate(const QDateTime &date, const QDateTime &other);
    static qint64 hoursBeforeDate(const QDateTime &date, const QDateTime &other);
    static qint64 daysAfterDate(const QDateTime &date, const QDateTime &other);
    static qint64 daysBeforeDate(const QDateTime &date, const QDateTime &other);
    static qint64 distanceInDaysToDate(const QDateTime &date, const QDateTime &other);
    static int nearestHour();

    // Components in the device's calendar; weekday 1 is Sunday.
    static int hour(const QDateTime &date);
    static int minute(const QDateTime &date);
    static int seconds(const QDateTime &date);
    static int day(const QDateTime &date);
    static int month(const QDateTime &date);
    static int week(const QDateTime &date);
    static int weekday(const QDateTime &date);
    static int nthWeekday(const QDateTime &date);
    static int year(const QDateTime &date);
};
