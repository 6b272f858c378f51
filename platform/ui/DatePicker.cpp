/*
 * Implements a date or date-and-time picker as a stacked view: a month calendar page and a button
 * grid that serves the years, months, hours and minutes pages. A bar with arrows and a title
 * switches pages and turns them. All value changes go through change, which clamps the date into
 * the range and calls refresh. refresh rebuilds the bar, the grid and the time buttons for the
 * current page from m_dateTime and m_page.
 */
#include "platform/ui/DatePicker.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kBarHeight = 44;
// Twenty years per page, as five rows of four.
constexpr int kYearsShown = 20;
// The minutes grid offers 0, 5, … 55, twelve buttons.
constexpr int kMinuteStep = 5;
const QString kGreen = QStringLiteral("#009e6f");
// What cannot be tapped: lighter than the rest, still readable (3.5 : 1 on white).
const QString kUnavailable = QStringLiteral("#8a8a8a");

// The picker's style sheet styles these buttons by object name.
QPushButton *flatButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumHeight(40);
    return button;
}

// Pads to two digits: 7 gives "07".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

// In date mode the time is midnight; otherwise the current hour and minute, with seconds dropped
// so the comparisons in change match setDateTime's values.
DatePicker::DatePicker(Mode mode, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_dateTime(QDate::currentDate(), mode == Mode::Date ? QTime(0, 0) : QTime(QTime::currentTime().hour(), QTime::currentTime().minute()))
    , m_minimum(100, 1, 1)
    , m_maximum(9999, 12, 31)
{
    setObjectName(QStringLiteral("datePicker"));
    setAttribute(Qt::WA_StyledBackground);
    // %1 is the green of the current choice and %2 is the grey of disabled buttons. The "current"
    // property, set in fillGrid, selects the highlighted grid button.
    setStyleSheet(QStringLiteral("#datePicker { background: white; }"
                                 "QPushButton { background: transparent; color: #333333; font-size: 17px; border: none; }"
                                 "QPushButton:disabled { color: %2; }"
                                 "QPushButton[current=\"true\"] { background: %1; color: white; border-radius: 4px; }"
                                 "#dateTitle { font-weight: bold; }"
                                 "#datePrevious, #dateNext { font-size: 28px; }"
                                 "#dateHour, #dateMinute { border: 1px solid #d8d8d8; border-radius: 4px; padding: 0 12px; }"
                                 "#timeCaption, #timeColon { color: #454545; font-size: 16px; }")
                      .arg(kGreen, kUnavailable));

    m_previous = flatButton(QStringLiteral("‹"), QStringLiteral("datePrevious"), this);
    m_next = flatButton(QStringLiteral("›"), QStringLiteral("dateNext"), this);
    m_title = flatButton(QString(), QStringLiteral("dateTitle"), this);
    for (QPushButton *arrow : {m_previous, m_next})
        arrow->setFixedSize(kBarHeight + 8, kBarHeight);
    m_title->setFixedHeight(kBarHeight);
    connect(m_previous, &QPushButton::clicked, this, [this] { turn(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { turn(1); });
    // On the days or months page the title opens the years page; on any other page it goes back to
    // days.
    connect(m_title, &QPushButton::clicked, this, [this] {
        showPage(m_page == Page::Days || m_page == Page::Months ? Page::Years : Page::Days);
    });
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    bar->addWidget(m_previous);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_next);

    // The app speaks Chinese: the weekdays' names, and the week's first day as China has it.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("dateCalendar"));
    m_calendar->setLocale(chinese);
    m_calendar->setFirstDayOfWeek(chinese.firstDayOfWeek());
    // The picker's own bar replaces the calendar's navigation, so its arrows and title must keep
    // the calendar's page in step, which refresh does.
    m_calendar->setNavigationBarVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    m_calendar->setGridVisible(false);
    m_calendar->setDateRange(m_minimum, m_maximum);
    // Weekends in the colour of the other days, so that a picked one reads white on green. The
    // calendar draws days of other months in the disabled text colour, set here so that they
    // still read (4 : 1, also on the grey of days out of range).
    for (const Qt::DayOfWeek weekend : {Qt::Saturday, Qt::Sunday})
        m_calendar->setWeekdayTextFormat(weekend, m_calendar->weekdayTextFormat(Qt::Monday));
    m_calendar->setStyleSheet(QStringLiteral("QAbstractItemView { font-size: 17px; outline: 0;"
                                             " selection-background-color: %1; selection-color: white; }"
                                             "QAbstractItemView:disabled { color: #767676; }")
                                  .arg(kGreen));
    // A date picked on the calendar keeps the current time. refresh then sets the selection under
    // a signal blocker, so this does not fire again.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this,
            [this] { change(QDateTime(m_calendar->selectedDate(), m_dateTime.time())); });

    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("dateGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(8, 4, 8, 8);
    m_gridLayout->setSpacing(4);

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(m_calendar);
    m_pages->addWidget(m_grid);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(bar);
    column->addWidget(m_pages, 1);

    // The time row exists only in date-and-time mode; refresh tests m_hour before updating it.
    if (m_mode == Mode::DateAndTime) {
        auto *caption = new QLabel(QStringLiteral("时间"), this);
        caption->setObjectName(QStringLiteral("timeCaption"));
        m_hour = flatButton(QString(), QStringLiteral("dateHour"), this);
        m_minute = flatButton(QString(), QStringLiteral("dateMinute"), this);
        auto *colon = new QLabel(QStringLiteral(":"), this);
        colon->setObjectName(QStringLiteral("timeColon"));
        connect(m_hour, &QPushButton::clicked, this, [this] { showPage(m_page == Page::Hours ? Page::Days : Page::Hours); });
        connect(m_minute, &QPushButton::clicked, this, [this] { showPage(m_page == Page::Minutes ? Page::Days : Page::Minutes); });
        auto *time = new QHBoxLayout;
        time->setContentsMargins(16, 4, 16, 8);
        time->setSpacing(8);
        time->addWidget(caption);
        time->addStretch();
        time->addWidget(m_hour);
        time->addWidget(colon);
        time->addWidget(m_minute);
        column->addLayout(time);
    }
    showPage(Page::Days);
}

void DatePicker::mousePressEvent(QMouseEvent *event)
{
    // Accepted so that presses on the picker's own area stop here instead of reaching the widget
    // beneath.
    event->accept();
}

void DatePicker::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void DatePicker::setDate(const QDate &date)
{
    change(QDateTime(date, m_dateTime.time()));
}

void DatePicker::setDateTime(const QDateTime &dateTime)
{
    // Dropping seconds and milliseconds, or forcing midnight in date mode, keeps the stored time
    // in the same form the grid pages produce.
    const QTime time = m_mode == Mode::Date ? QTime(0, 0) : QTime(dateTime.time().hour(), dateTime.time().minute());
    change(QDateTime(dateTime.date(), time));
}

void DatePicker::setDateRange(const QDate &minimum, const QDate &maximum)
{
    m_minimum = minimum;
    // A maximum before the minimum collapses the range to the minimum day.
    m_maximum = qMax(minimum, maximum);
    m_calendar->setDateRange(m_minimum, m_maximum);
    // Re-clamps the current value into the new range. refresh runs again because change returns
    // early when nothing moved, yet the arrows' enabled state depends on the range.
    change(m_dateTime);
    refresh();
}

QDate DatePicker::clamped(const QDate &date) const
{
    // An invalid date keeps the current day, which is then bounded into the range.
    return qBound(m_minimum, date.isValid() ? date : m_dateTime.date(), m_maximum);
}

void DatePicker::change(const QDateTime &dateTime)
{
    const QDateTime next(clamped(dateTime.date()), dateTime.time());
    // Returns early only when the value is unchanged and the calendar already shows it. A calendar
    // pick that clamps back to the current day still triggers a refresh, which resets the
    // calendar's selection. The signal fires only on a real change.
    if (next == m_dateTime && m_calendar->selectedDate() == next.date())
        return;
    const bool changed = next != m_dateTime;
    m_dateTime = next;
    refresh();
    if (changed)
        Q_EMIT dateTimeChanged(m_dateTime);
}

void DatePicker::showDays()
{
    showPage(Page::Days);
}

void DatePicker::showPage(Page page)
{
    m_page = page;
    const QDate date = m_dateTime.date();
    switch (page) {
    case Page::Days:
        break;
    case Page::Years: {
        // The year shown stands in the grid's fourth row, unless the range ends sooner.
        const int first = qMin(date.year() - kYearsShown + 5, m_maximum.year() - kYearsShown + 1);
        m_firstYear = qMax(first, m_minimum.year());
        break;
    }
    case Page::Months:
    case Page::Hours:
    case Page::Minutes:
        break;
    }
    refresh();
}

void DatePicker::turn(int step)
{
    const QDate date = m_dateTime.date();
    switch (m_page) {
    case Page::Days:
        // addMonths shortens the day to the target month's length, and change then clamps the
        // result into the range.
        change(QDateTime(date.addMonths(step), m_dateTime.time()));
        return;
    case Page::Years:
        // Moves the page by twenty years. The bounds keep at least one year of the range on the
        // page: the lowest first year is min − 19, whose page ends at the minimum year.
        m_firstYear = qBound(m_minimum.year() - kYearsShown + 1, m_firstYear + step * kYearsShown, m_maximum.year());
        refresh();
        return;
    case Page::Months:
        // The months page turns the value's year, and the title follows.
        change(QDateTime(date.addYears(step), m_dateTime.time()));
        return;
    // The arrows are hidden on these pages, so there is nothing to turn.
    case Page::Hours:
    case Page::Minutes:
        return;
    }
}

void DatePicker::fillGrid(const QList<int> &values, int columns, const std::function<QString(int)> &text,
                          const std::function<bool(int)> &allowed, int current, const std::function<void(int)> &chosen)
{
    // The tapped button may be the one whose click is being handled.
    for (QPushButton *button : std::as_const(m_gridButtons)) {
        // Hidden at once so the old buttons vanish from the grid before the deferred deletion.
        button->hide();
        button->deleteLater();
    }
    m_gridButtons.clear();
    for (int i = 0; i < values.size(); ++i) {
        const int value = values.at(i);
        QPushButton *button = flatButton(text(value), QStringLiteral("dateChoice"), m_grid);
        // Set before the first show, so the style sheet's property rule applies when the button is
        // polished.
        button->setProperty("current", value == current);
        button->setEnabled(allowed(value));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // chosen is copied into the lambda because callers pass temporary functions that die when
        // fillGrid returns.
        connect(button, &QPushButton::clicked, this, [chosen, value] { chosen(value); });
        // Fills row by row: with four columns, index 5 sits at row 1, column 1.
        m_gridLayout->addWidget(button, i / columns, i % columns);
        button->show();
        m_gridButtons.append(button);
    }
}

void DatePicker::refresh()
{
    const QDate date = m_dateTime.date();
    const QTime time = m_dateTime.time();
    const bool days = m_page == Page::Days;
    // Index 0 is the calendar and 1 is the grid, matching the order of addWidget in the
    // constructor.
    m_pages->setCurrentIndex(days ? 0 : 1);
    const bool turns = m_page == Page::Days || m_page == Page::Years || m_page == Page::Months;
    m_previous->setVisible(turns);
    m_next->setVisible(turns);
    switch (m_page) {
    case Page::Days:
        m_title->setText(QStringLiteral("%1年%2月 ▾").arg(date.year()).arg(date.month()));
        // Back is allowed only when the month's first day lies after the minimum, that is, when
        // the range reaches an earlier month. Forward needs the next month's first day within the
        // maximum.
        m_previous->setEnabled(QDate(date.year(), date.month(), 1) > m_minimum);
        m_next->setEnabled(QDate(date.year(), date.month(), 1).addMonths(1) <= m_maximum);
        break;
    case Page::Years: {
        m_title->setText(QStringLiteral("%1 – %2").arg(m_firstYear).arg(m_firstYear + kYearsShown - 1));
        m_previous->setEnabled(m_firstYear > m_minimum.year());
        // Forward only when the next page would hold a year not above the maximum.
        m_next->setEnabled(m_firstYear + kYearsShown <= m_maximum.year());
        QList<int> years;
        for (int year = m_firstYear; year < m_firstYear + kYearsShown; ++year)
            years.append(year);
        fillGrid(
            years, 4, [](int year) { return QString::number(year); },
            [this](int year) { return year >= m_minimum.year() && year <= m_maximum.year(); }, date.year(),
            [this](int year) {
                const QDate day = m_dateTime.date();
                const QDate first(year, day.month(), 1);
                // Picking a year keeps the month and shortens the day to that month's length, for
                // example the 29th of a leap February becomes the 28th. The months page then
                // opens.
                change(QDateTime(QDate(year, day.month(), qMin(day.day(), first.daysInMonth())), m_dateTime.time()));
                showPage(Page::Months);
            });
        break;
    }
    case Page::Months: {
        m_title->setText(QStringLiteral("%1年 ▾").arg(date.year()));
        m_previous->setEnabled(date.year() > m_minimum.year());
        m_next->setEnabled(date.year() < m_maximum.year());
        fillGrid(
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3, [](int month) { return QStringLiteral("%1月").arg(month); },
            [this, date](int month) {
                const QDate first(date.year(), month, 1);
                // A month is allowed when any of its days falls in the range.
                return first <= m_maximum && first.addMonths(1) > m_minimum;
            },
            date.month(),
            [this](int month) {
                const QDate day = m_dateTime.date();
                const QDate first(day.year(), month, 1);
                change(QDateTime(QDate(day.year(), month, qMin(day.day(), first.daysInMonth())), m_dateTime.time()));
                showPage(Page::Days);
            });
        break;
    }
    case Page::Hours: {
        m_title->setText(QStringLiteral("选择小时"));
        QList<int> hours;
        for (int hour = 0; hour < 24; ++hour)
            hours.append(hour);
        fillGrid(
            hours, 6, twoDigits, [](int) { return true; }, time.hour(),
            [this](int hour) {
                change(QDateTime(m_dateTime.date(), QTime(hour, m_dateTime.time().minute())));
                // Choosing an hour leads straight to the minutes page, and a minute leads back to
                // days.
                showPage(Page::Minutes);
            });
        break;
    }
    case Page::Minutes: {
        m_title->setText(QStringLiteral("选择分钟"));
        QList<int> minutes;
        for (int minute = 0; minute < 60; minute += kMinuteStep)
            minutes.append(minute);
        fillGrid(
            minutes, 4, twoDigits, [](int) { return true; }, time.minute() - time.minute() % kMinuteStep,
            [this](int minute) {
                change(QDateTime(m_dateTime.date(), QTime(m_dateTime.time().hour(), minute)));
                showPage(Page::Days);
            });
        break;
    }
    }
    {
        // The blocker keeps these calendar updates from re-entering change through
        // selectionChanged.
        const QSignalBlocker quiet(m_calendar);
        m_calendar->setSelectedDate(date);
        m_calendar->setCurrentPage(date.year(), date.month());
    }
    // Only in date-and-time mode; otherwise the time buttons do not exist.
    if (m_hour) {
        m_hour->setText(QStringLiteral("%1时").arg(twoDigits(time.hour())));
        m_minute->setText(QStringLiteral("%1分").arg(twoDigits(time.minute())));
    }
}
