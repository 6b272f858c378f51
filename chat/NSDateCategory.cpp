/*
 * Turns instants into the chat's time texts and answers calendar questions about them. Every
 * calendar reading first moves the instant into the device's time zone through local(), while
 * now() comes from the app's Scheduler clock, so a shifted clock changes every relative answer
 * together. Texts come from fixed patterns or localized patterns handed to DateFormatter, and the
 * relative texts pick their form by elapsed seconds first and by calendar days second. The step
 * helpers move by fixed counts of seconds, whereas the comparisons and day distances go by
 * calendar dates.
 */
#include "chat/NSDateCategory.h"

#include "chat/DateFormatter.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Scheduler.h"

namespace {
// Fixed lengths in seconds; a day is always 86400 here, so day steps ignore daylight-saving
// changes.
constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
constexpr qint64 kWeek = 604800;
constexpr double kMillisecondThreshold = 140000000000.0;

// Every calendar field in this file is read through this conversion, so results follow the device
// zone, not the zone the QDateTime carries.
QDateTime local(const QDateTime &date)
{
    return date.toTimeZone(DateFormatter::deviceTimeZone());
}

QString format(const QDateTime &date, const QString &pattern)
{
    return DateFormatter::dateFormatterWithFormat(pattern).stringFromDate(date);
}

// The key names a localized date pattern, which is then used like a literal pattern.
QString formatKey(const QDateTime &date, const char *key)
{
    return format(date, Localization::text(key));
}

// Calendar days from `date`'s day to `other`'s day in the device's zone.
qint64 calendarDaysTo(const QDateTime &date, const QDateTime &other)
{
    return local(date).date().daysTo(local(other).date());
}

// Negative seconds step back from now.
QDateTime fromNow(qint64 seconds)
{
    return NSDateCategory::now().addSecs(seconds);
}
} // namespace

QDateTime NSDateCategory::now()
{
    // The clock value is read as milliseconds since 1970 and tagged UTC; calendar reads convert it
    // to the device zone later.
    return QDateTime::fromMSecsSinceEpoch(Scheduler::current()->now(), Qt::UTC);
}

QDateTime NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(double value)
{
    // Example: 1,500,000,000,000 exceeds the threshold and becomes 1,500,000,000 s, while
    // 1,500,000,000 is already seconds; both end as the same instant, and the cast drops any
    // fraction of a millisecond.
    const double seconds = value > kMillisecondThreshold ? value / 1000.0 : value;
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

QString NSDateCategory::formattedTimeFromTimeInterval(qint64 timestamp)
{
    return formattedTime(dateWithTimeIntervalInMilliSecondSince1970(double(timestamp)));
}

QString NSDateCategory::formattedTime(const QDateTime &date)
{
    // A future date gives a negative count and falls through to the full-date form at the end.
    const qint64 daysAgo = calendarDaysTo(date, now());
    const bool twelveHour = DateFormatter::prefersTwelveHourClock();
    if (daysAgo == 0) {
        if (!twelveHour)
            return format(date, QStringLiteral("HH:mm"));
        // Hour bands for the twelve-hour form are 0–6, 7–11, 12–17 and 18–23, each with its own
        // localized pattern; 14:05 uses the third.
        const int h = local(date).time().hour();
        const char *key = h <= 6 ? "NSDateCategory.text9"
            : h <= 11            ? "NSDateCategory.text10"
            : h <= 17            ? "NSDateCategory.text11"
                                 : "NSDateCategory.text12";
        return formatKey(date, key);
    }
    if (daysAgo == 1)
        return formatKey(date, twelveHour ? "NSDateCategory.text13" : "NSDateCategory.text8");
    return format(date, QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString NSDateCategory::timeIntervalDescription(const QDateTime &date)
{
    // Elapsed seconds as a double; the counts below are rounded by the 'f', 0 format, so 170 s
    // gives 2.83 and shows 3 minutes. A future date gives negative seconds and so the first text.
    const double s = date.msecsTo(now()) / 1000.0;
    if (s < kMinute)
        return Localization::text("NSDateCategory.text1");
    if (s < kHour)
        return Localization::text("NSDateCategory.text2").arg(s / kMinute, 0, 'f', 0);
    if (s < kDay)
        return Localization::text("NSDateCategory.text3").arg(s / kHour, 0, 'f', 0);
    if (s < 30 * kDay)
        return Localization::text("NSDateCategory.text4").arg(s / kDay, 0, 'f', 0);
    // From 30 days up to a year the date itself is shown through a localized pattern instead of a
    // count.
    if (s < 365 * kDay)
        return formatKey(date, "NSDateCategory.text5");
    // Years are 365-day blocks, rounded: 548 days gives 1.50 and shows 2.
    return Localization::text("NSDateCategory.text6").arg(s / (365 * kDay), 0, 'f', 0);
}

QString NSDateCategory::minuteDescription(const QDateTime &date)
{
    const qint64 daysAgo = calendarDaysTo(date, now());
    // The 'a' pattern puts the AM/PM marker before the hour in each form below.
    const QString time = format(date, QStringLiteral("ah:mm"));
    if (daysAgo == 0)
        return time;
    if (daysAgo == 1)
        return Localization::text("NSDateCategory.text7").arg(time);
    // Two to six calendar days back show the weekday name with the time.
    if (daysAgo < 7)
        return format(date, QStringLiteral("EEEE ah:mm"));
    return format(date, QStringLiteral("yyyy-MM-dd ah:mm"));
}

QString NSDateCategory::formattedDateDescription(const QDateTime &date)
{
    // Whole seconds and integer division here, so counts truncate: 170 s shows 2 minutes, where
    // timeIntervalDescription shows 3.
    const qint64 d = date.secsTo(now());
    if (d < kMinute)
        return Localization::text("NSDateCategory.text1");
    if (d < kHour)
        return Localization::text("NSDateCategory.text2").arg(d / kMinute);
    // Under six hours a count of hours is shown; from six hours on, the text switches to
    // calendar-day forms with the clock time.
    if (d < 6 * kHour)
        return Localization::text("NSDateCategory.text3").arg(d / kHour);
    const qint64 daysAgo = calendarDaysTo(date, now());
    if (daysAgo == 0)
        return Localization::text("NSDateCategory.text14").arg(format(date, QStringLiteral("HH:mm")));
    if (daysAgo == 1)
        return Localization::text("NSDateCategory.text7").arg(format(date, QStringLiteral("HH:mm")));
    return format(date, QStringLiteral("yyyy-MM-dd HH:mm"));
}

double NSDateCategory::timeIntervalSince1970InMilliSecond(const QDateTime &date)
{
    // Keeps whole milliseconds, the inverse of the millisecond branch of
    // dateWithTimeIntervalInMilliSecondSince1970.
    return double(date.toMSecsSinceEpoch());
}

// Day steps add 86400 s each, so across a daylight-saving change the local clock time moves by an
// hour.
QDateTime NSDateCategory::dateWithDaysFromNow(qint64 days) { return fromNow(days * kDay); }
QDateTime NSDateCategory::dateWithDaysBeforeNow(qint64 days) { return fromNow(-days * kDay); }
QDateTime NSDateCategory::dateTomorrow() { return dateWithDaysFromNow(1); }
QDateTime NSDateCategory::dateYesterday() { return dateWithDaysBeforeNow(1); }
QDateTime NSDateCategory::dateWithHoursFromNow(qint64 hours) { return fromNow(hours * kHour); }
QDateTime NSDateCategory::dateWithHoursBeforeNow(qint64 hours) { return fromNow(-hours * kHour); }
QDateTime NSDateCategory::dateWithMinutesFromNow(qint64 minutes) { return fromNow(minutes * kMinute); }
QDateTime NSDateCategory::dateWithMinutesBeforeNow(qint64 minutes) { return fromNow(-minutes * kMinute); }

QDateTime NSDateCategory::dateByAddingDays(const QDateTime &date, qint64 days) { return date.addSecs(days * kDay); }
QDateTime NSDateCategory::dateBySubtractingDays(const QDateTime &date, qint64 days) { return date.addSecs(-days * kDay); }
QDateTime NSDateCategory::dateByAddingHours(const QDateTime &date, qint64 hours) { return date.addSecs(hours * kHour); }
QDateTime NSDateCategory::dateBySubtractingHours(const QDateTime &date, qint64 hours) { return date.addSecs(-hours * kHour); }
QDateTime NSDateCategory::dateByAddingMinutes(const QDateTime &date, qint64 minutes) { return date.addSecs(minutes * kMinute); }
QDateTime NSDateCategory::dateBySubtractingMinutes(const QDateTime &date, qint64 minutes) { return date.addSecs(-minutes * kMinute); }

bool NSDateCategory::isEqualToDateIgnoringTime(const QDateTime &date, const QDateTime &other)
{
    // Dates are compared in the device zone, so two instants on the same UTC day can differ here.
    return local(date).date() == local(other).date();
}

bool NSDateCategory::isToday(const QDateTime &date) { return isEqualToDateIgnoringTime(date, now()); }
bool NSDateCategory::isTomorrow(const QDateTime &date) { return isEqualToDateIgnoringTime(date, dateTomorrow()); }
bool NSDateCategory::isYesterday(const QDateTime &date) { return isEqualToDateIgnoringTime(date, dateYesterday()); }

bool NSDateCategory::isSameWeekAsDate(const QDateTime &date, const QDateTime &other)
{
    // Week numbers alone would match the same week number in different years, so the instants must
    // also be under 604800 s apart.
    return local(date).date().weekNumber() == local(other).date().weekNumber() && qAbs(date.secsTo(other)) < kWeek;
}

bool NSDateCategory::isThisWeek(const QDateTime &date) { return isSameWeekAsDate(date, now()); }
// Compares against now plus or minus exactly one week of seconds.
bool NSDateCategory::isNextWeek(const QDateTime &date) { return isSameWeekAsDate(date, fromNow(kWeek)); }
bool NSDateCategory::isLastWeek(const QDateTime &date) { return isSameWeekAsDate(date, fromNow(-kWeek)); }

bool NSDateCategory::isSameMonthAsDate(const QDateTime &date, const QDateTime &other)
{
    // A month matches only within the same year.
    return year(date) == year(other) && month(date) == month(other);
}

bool NSDateCategory::isThisMonth(const QDateTime &date) { return isSameMonthAsDate(date, now()); }
bool NSDateCategory::isSameYearAsDate(const QDateTime &date, const QDateTime &other) { return year(date) == year(other); }
bool NSDateCategory::isThisYear(const QDateTime &date) { return isSameYearAsDate(date, now()); }
bool NSDateCategory::isNextYear(const QDateTime &date) { return year(date) == year(now()) + 1; }
bool NSDateCategory::isLastYear(const QDateTime &date) { return year(date) == year(now()) - 1; }
bool NSDateCategory::isEarlierThanDate(const QDateTime &date, const QDateTime &other) { return date < other; }
bool NSDateCategory::isLaterThanDate(const QDateTime &date, const QDateTime &other) { return date > other; }
bool NSDateCategory::isInPast(const QDateTime &date) { return date < now(); }
bool NSDateCategory::isInFuture(const QDateTime &date) { return date > now(); }
// With weekday 1 as Sunday and 7 as Saturday, this tests for Saturday or Sunday.
bool NSDateCategory::isTypicallyWeekend(const QDateTime &date) { return weekday(date) == 1 || weekday(date) == 7; }
bool NSDateCategory::isTypicallyWorkday(const QDateTime &date) { return !isTypicallyWeekend(date); }

QDateTime NSDateCategory::dateAtStartOfDay(const QDateTime &date)
{
    // Midnight of the date's day in the device zone, returned in that zone.
    return local(date).date().startOfDay(DateFormatter::deviceTimeZone());
}

NSDateCategory::Components NSDateCategory::componentsWithOffsetFromDate(const QDateTime &date, const QDateTime &other)
{
    // Whole months first, as a calendar counts them, then the fixed-length rest.
    const QDateTime from = local(other);
    const QDateTime to = local(date);
    // `forward` tells whether `date` is at or after `other`; the month estimate is then moved
    // toward zero until adding it to `from` no longer passes `to`.
    const bool forward = from <= to;
    int months = (to.date().year() - from.date().year()) * 12 + (to.date().month() - from.date().month());
    // From the 31st at 10:00 to the 1st at 09:00 two months later, the estimate is 2, but
    // addMonths(2) lands on the 31st, past `to`, so months becomes 1 and the rest counts from the
    // clamped month end, 23 hours when that month has 28 days.
    while (months != 0 && (forward ? from.addMonths(months) > to : from.addMonths(months) < to))
        months += forward ? -1 : 1;
    qint64 rest = from.addMonths(months).secsTo(to);
    Components components;
    // A backward offset gives negative components, as C++ division truncates toward zero: −14
    // months is −1 year and −2 months.
    components.years = months / 12;
    components.months = months % 12;
    components.days = rest / kDay;
    rest %= kDay;
    components.hours = rest / kHour;
    rest %= kHour;
    components.minutes = rest / kMinute;
    components.seconds = rest % kMinute;
    return components;
}

// Truncated toward zero: 119 s after gives 1 minute, and 119 s before gives −1 from
// minutesAfterDate.
qint64 NSDateCategory::minutesAfterDate(const QDateTime &date, const QDateTime &other) { return other.secsTo(date) / kMinute; }
qint64 NSDateCategory::minutesBeforeDate(const QDateTime &date, const QDateTime &other) { return date.secsTo(other) / kMinute; }
qint64 NSDateCategory::hoursAfterDate(const QDateTime &date, const QDateTime &other) { return other.secsTo(date) / kHour; }
qint64 NSDateCategory::hoursBeforeDate(const QDateTime &date, const QDateTime &other) { return date.secsTo(other) / kHour; }
qint64 NSDateCategory::daysAfterDate(const QDateTime &date, const QDateTime &other) { return other.secsTo(date) / kDay; }
qint64 NSDateCategory::daysBeforeDate(const QDateTime &date, const QDateTime &other) { return date.secsTo(other) / kDay; }

qint64 NSDateCategory::distanceInDaysToDate(const QDateTime &date, const QDateTime &other)
{
    // Calendar-day count, unlike daysAfterDate's 86400-second blocks: 23:50 to 00:10 is 1 here and
    // 0 there.
    return calendarDaysTo(date, other);
}

int NSDateCategory::nearestHour()
{
    // Adding 30 minutes before taking the hour rounds it: 10:29 gives 10 and 10:30 gives 11.
    return hour(fromNow(30 * kMinute));
}

int NSDateCategory::hour(const QDateTime &date) { return local(date).time().hour(); }
int NSDateCategory::minute(const QDateTime &date) { return local(date).time().minute(); }
int NSDateCategory::seconds(const QDateTime &date) { return local(date).time().second(); }
int NSDateCategory::day(const QDateTime &date) { return local(date).date().day(); }
int NSDateCategory::month(const QDateTime &date) { return local(date).date().month(); }
int NSDateCategory::week(const QDateTime &date) { return local(date).date().weekNumber(); }
// Qt numbers Monday 1 to Sunday 7; % 7 + 1 maps Sunday to 1, Monday to 2 and Saturday to 7.
int NSDateCategory::weekday(const QDateTime &date) { return local(date).date().dayOfWeek() % 7 + 1; }
// Which occurrence of its weekday the date is in its month: day 15 gives 14 / 7 + 1 = 3.
int NSDateCategory::nthWeekday(const QDateTime &date) { return (day(date) - 1) / 7 + 1; }
int NSDateCategory::year(const QDateTime &date) { return local(date).date().year(); }
