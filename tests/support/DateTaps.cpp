/*
 * Drives a DatePicker by taps for tests: choice finds a visible grid button by its text, tapDay
 * finds a day's cell in the picker's calendar table, and pickDate and pickTime chain these through
 * the year, month and day or the hour and minute grids. Each step expects the page the previous
 * tap opened, so a lookup fails when the picker shows another. Both pickers count their taps and
 * judge success by reading the picker's value back.
 */
#include "tests/support/DateTaps.h"

#include "platform/ui/DatePicker.h"
#include "platform/ui/Window.h"
#include "tests/support/UiProbe.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QTableView>

namespace {
QPushButton *choice(DatePicker *picker, const QString &text)
{
    for (QPushButton *button : picker->gridButtons()) {
        if (button->isVisible() && button->text() == text)
            return button;
    }
    return nullptr;
}

int firstYearShown(DatePicker *picker)
{
    const QList<QPushButton *> buttons = picker->gridButtons();
    // The first button's text read as a year; 0 when there is no button.
    return buttons.isEmpty() ? 0 : buttons.first()->text().toInt();
}
} // namespace

bool DateTaps::tapChoice(DatePicker *picker, const QString &text)
{
    QPushButton *button = choice(picker, text);
    // A disabled button counts as not there.
    if (!button || !button->isEnabled())
        return false;
    UiProbe::tap(button);
    return true;
}

bool DateTaps::tapDay(DatePicker *picker, const QDate &date)
{
    QCalendarWidget *calendar = picker->calendar();
    if (!calendar->isVisible() || calendar->yearShown() != date.year() || calendar->monthShown() != date.month())
        return false;
    auto *view = calendar->findChild<QTableView *>();
    if (!view)
        return false;
    QAbstractItemModel *model = view->model();
    // The shown month's first "1": the days before it end the month before.
    int first = -1;
    const int columns = model->columnCount();
    // Starts at model row 1, leaving row 0 unsearched; with 7 columns, cell 10 is row 1, column 3.
    for (int cell = columns; cell < model->rowCount() * columns && first < 0; ++cell) {
        if (model->index(cell / columns, cell % columns).data().toString() == QLatin1String("1"))
            first = cell;
    }
    if (first < 0)
        return false;
    // The days run on from the "1" row by row, so day d is d - 1 cells later.
    const int cell = first + date.day() - 1;
    const QModelIndex index = model->index(cell / columns, cell % columns);
    // Rejects a cell that does not hold the day, such as a day past the month's end.
    if (index.data().toString() != QString::number(date.day()))
        return false;
    // The cell's middle in window coordinates, where the tap is sent.
    const QPoint middle = view->viewport()->mapTo(view->window(), view->visualRect(index).center());
    UiProbe::tapAt(middle, qobject_cast<Window *>(view->window()));
    return true;
}

bool DateTaps::pickDate(DatePicker *picker, const QDate &date, int *taps)
{
    int count = 0;
    if (taps)
        *taps = 0;
    // The year and month grids are used only when the year or month differs.
    if (picker->date().year() != date.year() || picker->date().month() != date.month()) {
        UiProbe::tap(picker->titleButton());
        ++count;
        if (picker->page() != DatePicker::Page::Years)
            return false;
        // Pages the year grid towards `date` until its year is shown, giving up after 500 pages or
        // at a disabled arrow.
        for (int turns = 0; !choice(picker, QString::number(date.year())); ++turns) {
            QPushButton *arrow = date.year() < firstYearShown(picker) ? picker->previousButton() : picker->nextButton();
            if (turns > 500 || !arrow->isEnabled())
                return false;
            UiProbe::tap(arrow);
            ++count;
        }
        if (!tapChoice(picker, QString::number(date.year())))
            return false;
        ++count;
        // Months are named as "3月" for March.
        if (!tapChoice(picker, QStringLiteral("%1月").arg(date.month())))
            return false;
        ++count;
    }
    // The day is tapped only if the date still differs, e.g. not when the day already matched.
    if (picker->date() != date) {
        if (!tapDay(picker, date))
            return false;
        ++count;
    }
    if (taps)
        *taps = count;
    return picker->date() == date;
}

bool DateTaps::pickTime(DatePicker *picker, const QTime &time, int *taps)
{
    if (taps)
        *taps = 0;
    if (!picker->hourButton())
        return false;
    const auto twoDigits = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    UiProbe::tap(picker->hourButton());
    if (!tapChoice(picker, twoDigits(time.hour())) || !tapChoice(picker, twoDigits(time.minute())))
        return false;
    // Three: the hour button, an hour and a minute.
    if (taps)
        *taps = 3;
    const QTime picked = picker->dateTime().time();
    return picked.hour() == time.hour() && picked.minute() == time.minute();
}
