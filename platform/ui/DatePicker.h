#pragma once

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class QCalendarWidget;
class QGridLayout;
class QPushButton;
class QStackedWidget;

// A date, or a date and a time, picked by taps: a month's calendar whose days are tapped, under
// a bar whose arrows turn the months and whose title opens a grid of twenty years, then a grid
// of the months, so a date decades away is a few taps. With the time, a row under the calendar
// opens grids of the hours and of the minutes (in fives). Days, years and months outside the
// range cannot be tapped. Every control is at least 40 px tall; it lays out from its size.
class DatePicker : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Date, DateAndTime };
    enum class Page { Days, Years, Months, Hours, Minutes };

    explicit DatePicker(Mode mode = Mode::Date, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    QDate date() const { return m_dateTime.date(); }
    void setDate(const QDate &date);
    QDateTime dateTime() const { return m_dateTime; }
    void setDateTime(const QDateTime &dateTime);
    QDate minimumDate() const { return m_minimum; }
    QDate maximumDate() const { return m_maximum; }
    // The date shown moves inside the range.
    void setDateRange(const QDate &minimum, const QDate &maximum);

    Page page() const { return m_page; }
    // Back to the days of the date's month.
    void showDays();
    // The controls, for the member's taps: the bar's title and arrows, the calendar of days, the
    // buttons of the grid shown (years, months, hours or minutes), the time row's hour and
    // minute buttons (nullptr without the time).
    QPushButton *titleButton() const { return m_title; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    QCalendarWidget *calendar() const { return m_calendar; }
    QList<QPushButton *> gridButtons() const { return m_gridButtons; }
    QPushButton *hourButton() const { return m_hour; }
    QPushButton *minuteButton() const { return m_minute; }

Q_SIGNALS:
    void dateTimeChanged(const QDateTime &dateTime);

protected:
    // A touch between its controls stays with it, never reaching what lies beneath.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void change(const QDateTime &dateTime);
    void showPage(Page page);
    void turn(int step);
    void fillGrid(const QList<int> &values, int columns, const std::function<QString(int)> &text,
                  const std::function<bool(int)> &allowed, int current, const std::function<void(int)> &chosen);
    void refresh();
    QDate clamped(const QDate &date) const;

    Mode m_mode;
    Page m_page = Page::Days;
    QDateTime m_dateTime;
    QDate m_minimum;
    QDate m_maximum;
    // The first year of the grid of years shown.
    int m_firstYear = 0;

    QPushButton *m_title = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QStackedWidget *m_pages = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QList<QPushButton *> m_gridButtons;
    QPushButton *m_hour = nullptr;
    QPushButton *m_minute = nullptr;
};
