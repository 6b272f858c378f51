#pragma once

#include <QDate>
#include <QTime>

class DatePicker;

// A member's taps on a DatePicker, each through the window at the control's middle
// (UiProbe::tap): a date by the title's grids of years and months and then its day; a time by
// the grids of hours and minutes.
class DateTaps {
public:
    // Whether `date` ends picked; `taps` gets how many it took.
    static bool pickDate(DatePicker *picker, const QDate &date, int *taps = nullptr);
    // Whether `time` (its minute a multiple of five) ends picked; `taps` gets how many it took.
    static bool pickTime(DatePicker *picker, const QTime &time, int *taps = nullptr);
    // Taps the day `date` in the month the calendar shows; false when that month is not shown.
    static bool tapDay(DatePicker *picker, const QDate &date);
    // Taps the button of the grid shown whose text is `text`; false when there is none.
    static bool tapChoice(DatePicker *picker, const QString &text);
};
