/*
 * Checks Age: between counts whole years from a birthday to a given date, and fromBirthday parses
 * text and measures it against Age::today, which reads the app clock. Invalid, future and
 * unparseable input each give 0.
 */
#include "core/Age.h"
#include "tests/support/ManualScheduler.h"

#include <QDateTime>
#include <QTest>

class TestAge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wholeYears_data()
    {
        QTest::addColumn<QDate>("birthday");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("years");
        QTest::newRow("anniversary") << QDate(1990, 6, 15) << QDate(2020, 6, 15) << 30;
        QTest::newRow("one day short") << QDate(1990, 6, 15) << QDate(2020, 6, 14) << 29;
        QTest::newRow("one month short") << QDate(1990, 6, 15) << QDate(2020, 5, 20) << 29;
        QTest::newRow("day after") << QDate(1990, 6, 15) << QDate(2020, 6, 16) << 30;
        QTest::newRow("born today") << QDate(2020, 6, 15) << QDate(2020, 6, 15) << 0;
        QTest::newRow("less than a year") << QDate(2019, 12, 31) << QDate(2020, 12, 30) << 0;
        // A 29 February birthday completes its year on 1 March in a common year: 22 on 28 February
        // 2023, 23 a day later.
        QTest::newRow("29 Feb on 28 Feb") << QDate(2000, 2, 29) << QDate(2023, 2, 28) << 22;
        QTest::newRow("29 Feb on 1 Mar") << QDate(2000, 2, 29) << QDate(2023, 3, 1) << 23;
        QTest::newRow("29 Feb in a leap year") << QDate(2000, 2, 29) << QDate(2024, 2, 29) << 24;
        QTest::newRow("future") << QDate(2030, 1, 1) << QDate(2020, 1, 1) << 0;
        QTest::newRow("invalid") << QDate() << QDate(2020, 1, 1) << 0;
    }
    void wholeYears()
    {
        QFETCH(QDate, birthday);
        QFETCH(QDate, today);
        QFETCH(int, years);
        QCOMPARE(Age::between(birthday, today), years);
    }

    void birthdayTextOnTheAppClock_data()
    {
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<int>("years");
        QTest::newRow("one day short") << QStringLiteral("1996-03-11") << 29;
        QTest::newRow("anniversary") << QStringLiteral("1996-03-10") << 30;
        // Only year-month-day text naming a real date counts; other layouts, 30 February and empty
        // text give 0.
        QTest::newRow("not a date") << QStringLiteral("10/03/1996") << 0;
        QTest::newRow("impossible date") << QStringLiteral("1996-02-30") << 0;
        QTest::newRow("empty") << QString() << 0;
    }
    void birthdayTextOnTheAppClock()
    {
        QFETCH(QString, birthday);
        QFETCH(int, years);
        ManualScheduler clock;
        // Stepping the scheduler by that moment's epoch milliseconds puts the clock on 10 March
        // 2026 at noon, which Age::today is checked to read; 1996-03-11 is then one day short of
        // 30.
        clock.advance(QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch());
        QCOMPARE(Age::today(), QDate(2026, 3, 10));
        QCOMPARE(Age::fromBirthday(birthday), years);
    }
};

QTEST_GUILESS_MAIN(TestAge)
#include "tst_age.moc"
