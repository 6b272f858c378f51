/*
 * Checks the text forms NSDateCategory gives for instants. DateFormatter's device locale and zone
 * are set per case, and a ManualScheduler is the clock that says what now is. device() sets locale
 * and zone, then makes a fresh scheduler and advances it to the wall-clock now read in that zone;
 * cleanup drops the scheduler and empties both settings. Instants come from wall(), so each
 * expected string reads as local time in the zone under test. Cases cover second-or-millisecond
 * timestamps, today, yesterday and date forms for two locales, a fall-back day, relative
 * descriptions and the calendar helpers.
 */
#include "chat/DateFormatter.h"
#include "chat/NSDateCategory.h"
#include "platform/foundation/Localization.h"
#include "tests/support/ManualScheduler.h"

#include <QTest>

#include <memory>

namespace {
// An instant given as wall-clock time in `zone`.
QDateTime wall(const QString &text, const QByteArray &zone)
{
    // The text has no offset, so it parses as local time. setTimeZone then keeps the same wall
    // time in the named zone, and toUTC gives the instant; 15:00 in Asia/Shanghai becomes 07:00
    // UTC.
    QDateTime local = QDateTime::fromString(text, Qt::ISODate);
    local.setTimeZone(QTimeZone(zone));
    return local.toUTC();
}
} // namespace

// The time rows and conversation times, on the app's clock, in the device's locale and zone.
class TestDateTexts : public QObject {
    Q_OBJECT

private:
    // Recreated by device() in each case that needs it, so a case never sees the previous case's
    // now.
    std::unique_ptr<ManualScheduler> m_clock;

    void device(const QString &locale, const QByteArray &zone, const QString &nowWall)
    {
        DateFormatter::setDeviceLocale(locale);
        DateFormatter::setDeviceTimeZone(zone);
        m_clock = std::make_unique<ManualScheduler>();
        // The scheduler is advanced by the full epoch milliseconds, so its now equals the given
        // wall time.
        m_clock->advance(wall(nowWall, zone).toMSecsSinceEpoch());
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void cleanup()
    {
        m_clock.reset();
        // Empty values put the locale and zone back to the device defaults for the next slot.
        DateFormatter::setDeviceLocale({});
        DateFormatter::setDeviceTimeZone({});
    }

    void timestampUnits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("expectedMs");
        // Values above the threshold count as milliseconds and pass through unchanged.
        QTest::newRow("milliseconds") << 1773126300000.0 << qint64(1773126300000);
        // Small values count as seconds and are multiplied by 1000.
        QTest::newRow("seconds") << 1773126300.0 << qint64(1773126300000);
        // The threshold value itself is still seconds: 140000000000 × 1000.
        QTest::newRow("the threshold is seconds") << 140000000000.0 << qint64(140000000000000);
        QTest::newRow("just above is milliseconds") << 140000000001.0 << qint64(140000000001);
        // Zero stays zero rather than being treated as invalid.
        QTest::newRow("zero") << 0.0 << qint64(0);
    }

    void timestampUnits()
    {
        QFETCH(double, value);
        QFETCH(qint64, expectedMs);
        QCOMPARE(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(value).toMSecsSinceEpoch(), expectedMs);
    }

    void formattedTime_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("expected");

        const QByteArray shanghai = "Asia/Shanghai";
        const QByteArray newYork = "America/New_York";
        // One shared now for most rows: 15:00 local.
        const QString afternoon = QStringLiteral("2026-03-10T15:00:00");
        // 24-hour clock: one form for all of today.
        QTest::newRow("24h this morning") << "zh_CN" << shanghai << afternoon << "2026-03-10T09:05:00" << "09:05";
        // Midnight at the start of today is still today, shown as a bare time.
        QTest::newRow("24h first minute") << "zh_CN" << shanghai << afternoon << "2026-03-10T00:00:00" << "00:00";
        QTest::newRow("24h yesterday afternoon")
            << "zh_CN" << shanghai << afternoon << "2026-03-09T15:00:00" << "昨天 15:00";
        // Calendar days, not hours truncated toward midnight.
        QTest::newRow("yesterday 23:30 is yesterday")
            << "zh_CN" << shanghai << afternoon << "2026-03-09T23:30:00" << "昨天 23:30";
        QTest::newRow("yesterday 00:00 is yesterday")
            << "zh_CN" << shanghai << afternoon << "2026-03-09T00:00:00" << "昨天 00:00";
        QTest::newRow("two days ago 23:30 is a date")
            << "zh_CN" << shanghai << afternoon << "2026-03-08T23:30:00" << "2026-03-08 23:30";
        QTest::newRow("tomorrow 00:00 is a date")
            << "zh_CN" << shanghai << afternoon << "2026-03-11T00:00:00" << "2026-03-11 00:00";
        QTest::newRow("last year") << "zh_CN" << shanghai << afternoon << "2025-12-31T10:00:00" << "2025-12-31 10:00";
        // 12-hour clock: a band per part of the day.
        QTest::newRow("12h small hours") << "en_US" << newYork << afternoon << "2026-03-10T06:59:00" << "凌晨6:59";
        QTest::newRow("12h morning") << "en_US" << newYork << afternoon << "2026-03-10T09:05:00" << "上午9:05";
        QTest::newRow("12h afternoon") << "en_US" << newYork << afternoon << "2026-03-10T13:00:00" << "下午1:00";
        // This row has its own now of 23:50, because with the 15:00 now an 18:00 date would lie in
        // the future.
        QTest::newRow("12h evening") << "en_US" << newYork << "2026-03-10T23:50:00" << "2026-03-10T18:00:00"
                                     << "晚上6:00";
        // Yesterday keeps the yesterday prefix but takes a 12-hour time.
        QTest::newRow("12h yesterday") << "en_US" << newYork << afternoon << "2026-03-09T19:00:00" << "昨天 PM7:00";
        // Dates older than yesterday fall back to the 24-hour date form even under the 12-hour
        // locale.
        QTest::newRow("12h older") << "en_US" << newYork << afternoon << "2026-03-01T19:00:00" << "2026-03-01 19:00";
        // The night the clocks go back has 25 hours; its last minutes are still today.
        QTest::newRow("fall-back day, late") << "zh_CN" << newYork << "2026-11-01T23:30:00" << "2026-11-01T23:10:00"
                                             << "23:10";
        // From 23:50 the evening before to 23:30 on the 25-hour day is 24 h 40 min. That is more
        // than a day of hours, yet it is still yesterday by calendar.
        QTest::newRow("fall-back day, before it")
            << "zh_CN" << newYork << "2026-11-01T23:30:00" << "2026-10-31T23:50:00" << "昨天 23:50";
    }

    void formattedTime()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, zone);
        QFETCH(QString, now);
        QFETCH(QString, date);
        QFETCH(QString, expected);
        device(locale, zone, now);
        // The same instant goes through both entry points, as a QDateTime and as epoch
        // milliseconds, and both must agree.
        QCOMPARE(NSDateCategory::formattedTime(wall(date, zone)), expected);
        QCOMPARE(NSDateCategory::formattedTimeFromTimeInterval(wall(date, zone).toMSecsSinceEpoch()), expected);
    }

    // One instant, two devices: a day boundary lies between them.
    void dayBoundaryInTwoZones()
    {
        // The instant is 15:30 UTC and now is 02:00 UTC the next day. In Shanghai that is 23:30
        // against 10:00 the following day, hence yesterday. In New York it is 11:30 against 22:00
        // of the same day, hence a bare time.
        const QDateTime instant = QDateTime::fromString(QStringLiteral("2026-03-10T15:30:00Z"), Qt::ISODate);
        const qint64 nowMs = QDateTime::fromString(QStringLiteral("2026-03-11T02:00:00Z"), Qt::ISODate)
                                 .toMSecsSinceEpoch();
        DateFormatter::setDeviceLocale(QStringLiteral("zh_CN"));
        m_clock = std::make_unique<ManualScheduler>();
        // Only the zone changes between the two checks below; the clock and the instant stay the
        // same.
        m_clock->advance(nowMs);

        DateFormatter::setDeviceTimeZone("Asia/Shanghai");
        QCOMPARE(NSDateCategory::formattedTime(instant), QStringLiteral("昨天 23:30"));
        DateFormatter::setDeviceTimeZone("America/New_York");
        QCOMPARE(NSDateCategory::formattedTime(instant), QStringLiteral("11:30"));
    }

    // Partial hours are cut toward zero in both directions: minus 30 min gives 0, minus 24 h 59
    // min gives -24, and plus 90 min gives 1.
    void hoursAfterDateTruncatesTowardZero()
    {
        const QDateTime midnight = QDateTime::fromString(QStringLiteral("2026-03-10T00:00:00Z"), Qt::ISODate);
        QCOMPARE(NSDateCategory::hoursAfterDate(midnight.addSecs(-30 * 60), midnight), 0);
        QCOMPARE(NSDateCategory::hoursAfterDate(midnight.addSecs(-(24 * 3600 + 59 * 60)), midnight), -24);
        QCOMPARE(NSDateCategory::hoursAfterDate(midnight.addSecs(90 * 60), midnight), 1);
    }

    void descriptions_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("formatted");

        // Now: Tuesday 2026-03-10 15:00 in Shanghai.
        QTest::newRow("moments ago") << "2026-03-10T14:59:30" << "下午2:59" << "刚刚";
        // 45 minutes back gives a minutes count, not hours.
        QTest::newRow("minutes ago") << "2026-03-10T14:15:00" << "下午2:15" << "45分钟前";
        // Five hours back still gives an hours count.
        QTest::newRow("hours ago") << "2026-03-10T10:00:00" << "上午10:00" << "5小时前";
        // Seven hours back switches to a today-plus-time form, while five hours back above did
        // not.
        QTest::newRow("this morning") << "2026-03-10T08:00:00" << "上午8:00" << "今天 08:00";
        QTest::newRow("yesterday") << "2026-03-09T20:00:00" << "昨天 下午8:00" << "昨天 20:00";
        // Three days back the minute description names the weekday, but the formatted description
        // already shows the full date.
        QTest::newRow("this week") << "2026-03-07T15:00:00" << "星期六 下午3:00" << "2026-03-07 15:00";
        QTest::newRow("a week ago") << "2026-03-03T15:00:00" << "2026-03-03 下午3:00" << "2026-03-03 15:00";
    }

    void descriptions()
    {
        QFETCH(QString, date);
        QFETCH(QString, minute);
        QFETCH(QString, formatted);
        device(QStringLiteral("zh_CN"), "Asia/Shanghai", QStringLiteral("2026-03-10T15:00:00"));
        const QDateTime at = wall(date, "Asia/Shanghai");
        QCOMPARE(NSDateCategory::minuteDescription(at), minute);
        QCOMPARE(NSDateCategory::formattedDateDescription(at), formatted);
    }

    void intervalDescription_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        // A time in the future reads as just now instead of a negative count.
        QTest::newRow("future") << qint64(-600) << "刚刚";
        QTest::newRow("seconds") << qint64(59) << "刚刚";
        QTest::newRow("minutes") << qint64(600) << "10分钟前";
        QTest::newRow("hours") << qint64(7200) << "2小时前";
        // Three days back gives a day count.
        QTest::newRow("days") << qint64(3 * 86400) << "3天前";
        // Sixty days back switches to a month-and-day form instead of a count.
        QTest::newRow("months") << qint64(60 * 86400) << "1月9日";
        // 800 days is about 2.19 years of 365 days, shown as two years.
        QTest::newRow("years") << qint64(800 * 86400) << "2年前";
    }

    void intervalDescription()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        device(QStringLiteral("zh_CN"), "Asia/Shanghai", QStringLiteral("2026-03-10T15:00:00"));
        // NSDateCategory::now() reads the scheduler set by device(), so secondsAgo is measured
        // from 15:00 local.
        QCOMPARE(NSDateCategory::timeIntervalDescription(NSDateCategory::now().addSecs(-secondsAgo)), expected);
    }

    void calendarHelpers()
    {
        device(QStringLiteral("zh_CN"), "Asia/Shanghai", QStringLiteral("2026-03-10T15:00:00"));
        const QDateTime now = NSDateCategory::now();
        QVERIFY(NSDateCategory::isToday(now));
        QVERIFY(NSDateCategory::isYesterday(NSDateCategory::dateYesterday()));
        QVERIFY(NSDateCategory::isTomorrow(NSDateCategory::dateTomorrow()));
        QVERIFY(NSDateCategory::isThisWeek(NSDateCategory::dateWithDaysBeforeNow(1)));
        QVERIFY(NSDateCategory::isLastWeek(NSDateCategory::dateWithDaysBeforeNow(7)));
        QVERIFY(NSDateCategory::isThisMonth(now) && NSDateCategory::isThisYear(now));
        QVERIFY(NSDateCategory::isLastYear(NSDateCategory::dateWithDaysBeforeNow(80)));
        QCOMPARE(NSDateCategory::weekday(now), 3); // Tuesday; Sunday is 1
        QVERIFY(NSDateCategory::isTypicallyWorkday(now));
        QVERIFY(NSDateCategory::isTypicallyWeekend(wall(QStringLiteral("2026-03-08T12:00:00"), "Asia/Shanghai")));
        QCOMPARE(NSDateCategory::dateAtStartOfDay(now), wall(QStringLiteral("2026-03-10T00:00:00"), "Asia/Shanghai"));
        // With now at exactly 15:00 the nearest hour is 15.
        QCOMPARE(NSDateCategory::nearestHour(), 15);
        QCOMPARE(NSDateCategory::nthWeekday(now), 2);
        // 47 hours back is one whole day; the remaining 23 hours are dropped.
        QCOMPARE(NSDateCategory::daysBeforeDate(NSDateCategory::dateWithHoursBeforeNow(47), now), 1);
        QCOMPARE(NSDateCategory::minutesAfterDate(NSDateCategory::dateWithMinutesFromNow(5), now), 5);
        // The epoch milliseconds of now match the scheduler exactly, which shows that now() comes
        // from it.
        QCOMPARE(NSDateCategory::timeIntervalSince1970InMilliSecond(now), double(m_clock->now()));
        QCOMPARE(DateFormatter::defaultDateFormatter().stringFromDate(now), QStringLiteral("2026-03-10 15:00:00"));
        // The later date comes first. The gap splits into calendar parts of one year, two months,
        // one day, one hour and thirty minutes.
        const NSDateCategory::Components offset =
            NSDateCategory::componentsWithOffsetFromDate(now, wall(QStringLiteral("2025-01-09T13:30:00"), "Asia/Shanghai"));
        QCOMPARE(offset.years, 1);
        QCOMPARE(offset.months, 2);
        QCOMPARE(offset.days, 1);
        QCOMPARE(offset.hours, 1);
        QCOMPARE(offset.minutes, 30);
    }

    void invalidInput()
    {
        // An invalid QDateTime formats to an empty string rather than a placeholder.
        QCOMPARE(DateFormatter::dateFormatterWithFormat(QStringLiteral("HH:mm")).stringFromDate(QDateTime()), QString());
        DateFormatter::setDeviceTimeZone("Not/AZone");
        // After an unknown zone name, deviceTimeZone still returns a valid zone.
        QVERIFY(DateFormatter::deviceTimeZone().isValid());
    }
};

QTEST_MAIN(TestDateTexts)
#include "tst_datetexts.moc"
