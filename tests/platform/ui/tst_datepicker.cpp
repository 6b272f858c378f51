/*
 * Drives the date picker by taps, as a member would, inside a 375 x 667 window that is rebuilt for
 * every test. makePicker places each picker in that window with a given mode, range and shown
 * date. The tests walk its pages: days, then a page of years through the title, then months; in
 * DateAndTime mode there are also hours and minutes. The checks cover tap counts, Chinese labels,
 * the date range on every page, month arrows, and finger-sized controls with a screenshot per
 * page.
 */
#include "platform/ui/DatePicker.h"
#include "platform/ui/Window.h"
#include "tests/support/DateTaps.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

// The calendar a member picks dates and times from, tapped through a 375 x 667 window.
class TestDatePicker : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    // The range is set before the date, so setDate works against the final bounds. The picker is
    // parented to the environment's window and goes away when cleanup resets env.
    DatePicker *makePicker(DatePicker::Mode mode, const QDate &shown, const QDate &minimum, const QDate &maximum)
    {
        auto *picker = new DatePicker(mode, &env->window());
        picker->setDateRange(minimum, maximum);
        picker->setDate(shown);
        // 16 + 343 leaves a 16-pixel margin on each side of the 375-wide window. DateAndTime mode
        // adds 52 pixels of height for the hour and minute buttons, giving 390 instead of 338.
        picker->setGeometry(16, 120, 343, 338 + (mode == DatePicker::Mode::DateAndTime ? 52 : 0));
        picker->show();
        picker->raise();
        return picker;
    }

    // Returns grid button texts in grid order, skipping hidden cells and cells disabled by the
    // range.
    static QStringList enabledChoices(DatePicker *picker)
    {
        QStringList texts;
        for (QPushButton *button : picker->gridButtons()) {
            if (button->isVisible() && button->isEnabled())
                texts.append(button->text());
        }
        return texts;
    }

private Q_SLOTS:
    // A fresh environment per test, so no picker or window state carries into the next test.
    void init() { env = std::make_unique<TestEnvironment>(QSize(375, 667)); }
    void cleanup() { env.reset(); }

    // A birth date decades back: the title, a page of years back, the year, the month, the day.
    void aDateYearsBackTakesAFewTaps_data()
    {
        QTest::addColumn<QDate>("wanted");
        QTest::addColumn<int>("taps");
        // The shown date is 2026-06-14. "Last year" takes four taps: the title, 2025 on the first
        // years page (2007 – 2026), November, then 30. "This month" needs only the day.
        QTest::newRow("36 years back") << QDate(1990, 6, 15) << 5;
        QTest::newRow("60 years back, another month") << QDate(1966, 2, 28) << 7;
        QTest::newRow("this month") << QDate(2026, 6, 3) << 1;
        QTest::newRow("last year") << QDate(2025, 11, 30) << 4;
    }
    void aDateYearsBackTakesAFewTaps()
    {
        QFETCH(QDate, wanted);
        QFETCH(int, taps);
        // The range runs from year 100 up to the shown date, so the picker opens on its last
        // allowed month.
        DatePicker *picker = makePicker(DatePicker::Mode::Date, QDate(2026, 6, 14), QDate(100, 1, 1), QDate(2026, 6, 14));
        QSignalSpy changes(picker, &DatePicker::dateTimeChanged);
        int tapped = 0;
        QVERIFY(DateTaps::pickDate(picker, wanted, &tapped));
        QCOMPARE(tapped, taps);
        QCOMPARE(picker->date(), wanted);
        QCOMPARE(picker->page(), DatePicker::Page::Days);
        // The last dateTimeChanged emission carries the picked date.
        QCOMPARE(changes.last().first().toDateTime().date(), wanted);
    }

    void speaksChinese()
    {
        DatePicker *picker = makePicker(DatePicker::Mode::Date, QDate(2026, 6, 14), QDate(100, 1, 1), QDate(2026, 6, 14));
        QCOMPARE(picker->titleButton()->text(), QStringLiteral("2026年6月 ▾"));
        auto *days = picker->calendar()->findChild<QTableView *>();
        QVERIFY(days);
        // Weeks start on Sunday, as in China.
        QCOMPARE(days->model()->index(0, 0).data().toString(), QStringLiteral("周日"));
        QCOMPARE(days->model()->index(0, 6).data().toString(), QStringLiteral("周六"));
        UiProbe::tap(picker->titleButton());
        // The years page shows 20 years, ending at the range's last year.
        QCOMPARE(picker->titleButton()->text(), QStringLiteral("2007 – 2026"));
        QVERIFY(DateTaps::tapChoice(picker, QStringLiteral("2020")));
        QCOMPARE(picker->titleButton()->text(), QStringLiteral("2020年 ▾"));
        // Choosing a year opens the months page, starting at January.
        QCOMPARE(enabledChoices(picker).first(), QStringLiteral("1月"));
    }

    // Nothing outside the range can be tapped, on any page.
    void theRangeHolds()
    {
        // The range runs from 2025-03-10 to 2026-06-14, so June 2026 is the last allowed month.
        DatePicker *picker = makePicker(DatePicker::Mode::Date, QDate(2026, 6, 14), QDate(2025, 3, 10), QDate(2026, 6, 14));
        QVERIFY(!picker->nextButton()->isEnabled());
        // A day after the last cannot be picked.
        QVERIFY(DateTaps::tapDay(picker, QDate(2026, 6, 20)));
        QCOMPARE(picker->date(), QDate(2026, 6, 14));
        UiProbe::tap(picker->titleButton());
        // Only the two years the range touches can be tapped.
        QCOMPARE(enabledChoices(picker), (QStringList{"2025", "2026"}));
        QVERIFY(!picker->nextButton()->isEnabled());
        QVERIFY(DateTaps::tapChoice(picker, QStringLiteral("2025")));
        // January and February 2025 lie wholly before the minimum, so only March onwards is
        // enabled.
        QCOMPARE(enabledChoices(picker), (QStringList{"3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}));
        QVERIFY(DateTaps::tapChoice(picker, QStringLiteral("3月")));
        // Choosing a month keeps the shown day, 14, which is inside the range.
        QCOMPARE(picker->date(), QDate(2025, 3, 14));
        QVERIFY(!picker->previousButton()->isEnabled());
        // Day 9 is before the minimum of 10, so the tap is ignored and the date stays on the 14th.
        QVERIFY(DateTaps::tapDay(picker, QDate(2025, 3, 9)));
        QCOMPARE(picker->date(), QDate(2025, 3, 14));
        QVERIFY(DateTaps::tapDay(picker, QDate(2025, 3, 10)));
        QCOMPARE(picker->date(), QDate(2025, 3, 10));
    }

    void arrowsTurnTheMonths()
    {
        DatePicker *picker = makePicker(DatePicker::Mode::Date, QDate(2026, 3, 31), QDate(100, 1, 1), QDate(9999, 12, 31));
        // 2026 is not a leap year, so the 31st is clamped to 28 February. Two forward taps then
        // give 28 April, keeping the clamped day instead of returning to the 31st.
        UiProbe::tap(picker->previousButton());
        QCOMPARE(picker->date(), QDate(2026, 2, 28));
        QCOMPARE(picker->titleButton()->text(), QStringLiteral("2026年2月 ▾"));
        UiProbe::tap(picker->nextButton());
        UiProbe::tap(picker->nextButton());
        QCOMPARE(picker->date(), QDate(2026, 4, 28));
        QCOMPARE(picker->calendar()->monthShown(), 4);
    }

    void aTimeByHourThenMinute()
    {
        DatePicker *picker = makePicker(DatePicker::Mode::DateAndTime, QDate(2026, 6, 14), QDate(100, 1, 1), QDate(9999, 12, 31));
        picker->setDateTime(QDateTime(QDate(2026, 6, 14), QTime(9, 37, 12)));
        // The picker drops seconds: 9:37:12 reads back as 9:37.
        QCOMPARE(picker->dateTime().time(), QTime(9, 37));
        QCOMPARE(picker->hourButton()->text(), QStringLiteral("09时"));
        QCOMPARE(picker->minuteButton()->text(), QStringLiteral("37分"));
        int taps = 0;
        // Three taps: the hour button, 15, then 05. The picker then returns to the days page.
        QVERIFY(DateTaps::pickTime(picker, QTime(15, 5), &taps));
        QCOMPARE(taps, 3);
        QCOMPARE(picker->dateTime(), QDateTime(QDate(2026, 6, 14), QTime(15, 5)));
        QCOMPARE(picker->page(), DatePicker::Page::Days);
        QCOMPARE(picker->minuteButton()->text(), QStringLiteral("05分"));
        // The minute alone.
        UiProbe::tap(picker->minuteButton());
        QCOMPARE(picker->page(), DatePicker::Page::Minutes);
        // On the minutes page alone, only the minute changes and the hour stays 15.
        QVERIFY(DateTaps::tapChoice(picker, QStringLiteral("45")));
        QCOMPARE(picker->dateTime().time(), QTime(15, 45));
        QVERIFY(DateTaps::pickDate(picker, QDate(2027, 1, 2), &taps));
        QCOMPARE(taps, 4);
        // Picking a new date keeps the time already chosen.
        QCOMPARE(picker->dateTime(), QDateTime(QDate(2027, 1, 2), QTime(15, 45)));
    }

    // Every control is tall enough for a finger, and each page reads.
    void pagesForFingers_data()
    {
        // The mode is stored as int and cast back with DatePicker::Mode(mode) when the picker is
        // made.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("page");
        QTest::newRow("days") << int(DatePicker::Mode::Date) << "days";
        QTest::newRow("years") << int(DatePicker::Mode::Date) << "years";
        QTest::newRow("months") << int(DatePicker::Mode::Date) << "months";
        QTest::newRow("with-time") << int(DatePicker::Mode::DateAndTime) << "days";
        QTest::newRow("hours") << int(DatePicker::Mode::DateAndTime) << "hours";
        QTest::newRow("minutes") << int(DatePicker::Mode::DateAndTime) << "minutes";
    }
    void pagesForFingers()
    {
        QFETCH(int, mode);
        QFETCH(QString, page);
        DatePicker *picker = makePicker(DatePicker::Mode(mode), QDate(2026, 6, 14), QDate(100, 1, 1), QDate(2026, 6, 14));
        // Years are reached through the title, months through the title then 2010, hours through
        // the hour button, and minutes through the hour button then 08.
        if (page == QLatin1String("years") || page == QLatin1String("months"))
            UiProbe::tap(picker->titleButton());
        if (page == QLatin1String("months"))
            QVERIFY(DateTaps::tapChoice(picker, QStringLiteral("2010")));
        if (page == QLatin1String("hours") || page == QLatin1String("minutes"))
            UiProbe::tap(picker->hourButton());
        if (page == QLatin1String("minutes"))
            QVERIFY(DateTaps::tapChoice(picker, QStringLiteral("08")));
        // Layout requests are delivered first, so the sizes read below are final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QList<QPushButton *> controls = picker->gridButtons();
        controls += {picker->titleButton(), picker->previousButton(), picker->nextButton()};
        if (picker->hourButton())
            controls += {picker->hourButton(), picker->minuteButton()};
        for (QPushButton *control : std::as_const(controls)) {
            if (!control->isVisible())
                continue;
            // Each visible control must be at least 40 x 40, and its text names it in the failure
            // message.
            QVERIFY2(control->height() >= 40 && control->width() >= 40, qPrintable(control->text()));
            // The whole control must lie inside the picker, not be cut off at its edge.
            QVERIFY2(picker->rect().contains(QRect(control->mapTo(picker, QPoint()), control->size())), qPrintable(control->text()));
        }
        auto *days = picker->calendar()->findChild<QTableView *>();
        if (page == QLatin1String("days"))
            QVERIFY(days->rowHeight(1) >= 40 && days->columnWidth(1) >= 40);
        // One screenshot per data tag, for example "date-picker-hours".
        VELMORA_VERIFY_SCREEN(picker, QStringLiteral("date-picker-") + QTest::currentDataTag());
    }
};

QTEST_MAIN(TestDatePicker)
#include "tst_datepicker.moc"
