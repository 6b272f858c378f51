/*
 * Builds the date pop-up's box on the first show, hands it to the shared pop-up host, and keeps it
 * centred by watching the host's resizes. The date lives in m_dateTime: the picker's changes
 * update it, show() clamps it into the bounds, and confirm() reads it back before hiding and
 * calling the confirmed callback. The bounds from setBounds are applied again at each show, not
 * when they are set.
 */
#include "core/DatePopup.h"

#include "core/Age.h"
#include "core/Popupwindow.h"
#include "platform/foundation/Scheduler.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kMargin = 16;
constexpr int kWidestBox = 360;
constexpr int kButtonsHeight = 48;
// The calendar: the title bar and seven rows (weekdays and six weeks) of 42 px.
constexpr int kCalendarHeight = 44 + 7 * 42;
constexpr int kTimeRowHeight = 52;
} // namespace

DatePopup::DatePopup(QObject *parent, DatePicker::Mode mode)
    : QObject(parent)
    , m_mode(mode)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Scheduler::current()->now());
    // Date mode starts at midnight of Age::today(). The time mode starts at the current minute on
    // the scheduler's clock with the seconds dropped, so 14:37:52 opens as 14:37.
    m_dateTime = mode == DatePicker::Mode::Date ? QDateTime(Age::today(), QTime(0, 0))
                                                : QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
}

DatePopup::~DatePopup()
{
    // The shared host is hidden only while this box is visible and the host is shown, so
    // destroying a pop-up that is not showing leaves the host alone.
    if (isShown())
        Popupwindow::shareInstance()->hide();
}

void DatePopup::setConfirmed(QObject *context, std::function<void(const QDate &)> confirmed)
{
    m_context = context;
    m_confirmed = std::move(confirmed);
}

void DatePopup::build()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("datePopup"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#datePopup { background: #ececec; border-radius: 5px; }"
                                      "#datePopupCancel, #datePopupConfirm { background: white; color: #454545;"
                                      " font-size: 16px; border: none; }"
                                      "#datePopupConfirm { color: #009e6f; }"));
    // The box is made without a parent. place() and the resize watch work only once the box has a
    // parent widget, and they do nothing until then.
    auto *picker = new DatePicker(m_mode, box);
    auto *cancel = new QPushButton(QStringLiteral("取消"), box);
    cancel->setObjectName(QStringLiteral("datePopupCancel"));
    auto *ok = new QPushButton(QStringLiteral("确认"), box);
    ok->setObjectName(QStringLiteral("datePopupConfirm"));
    for (QPushButton *button : {cancel, ok}) {
        button->setFixedHeight(kButtonsHeight);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(picker, 1);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &DatePopup::hide);
    connect(ok, &QPushButton::clicked, this, &DatePopup::confirm);
    // This keeps m_dateTime on the last date the member scrolled to, even after "取消", so the next
    // opening starts there.
    connect(picker, &DatePicker::dateTimeChanged, this, [this](const QDateTime &dateTime) { m_dateTime = dateTime; });
    m_box = box;
    m_picker = picker;
}

void DatePopup::place()
{
    QWidget *host = m_box ? m_box->parentWidget() : nullptr;
    if (!host)
        return;
    // A 375 px host gives min(343, 360) = 343 px wide, and a 480 px host gives 360. The height is
    // 338 for the calendar, plus 52 in DateAndTime mode, plus 1 for the spacing and 48 for the
    // buttons: 439 px, or 387 px for dates only.
    const int width = qMin(host->width() - 2 * kMargin, kWidestBox);
    const int height = kCalendarHeight + (m_mode == DatePicker::Mode::DateAndTime ? kTimeRowHeight : 0) + 1 + kButtonsHeight;
    // The top is clamped at 0, so a host shorter than the box gets the box at its top rather than
    // partly above it.
    const int top = qMax(0, (host->height() - height) / 2);
    m_box->setGeometry((host->width() - width) / 2, top, width, height);
}

bool DatePopup::eventFilter(QObject *watched, QEvent *event)
{
    // Every resize of the box's current host re-places the box. The event is still passed on, so
    // the host handles its own resize.
    if (event->type() == QEvent::Resize && m_box && watched == m_box->parentWidget())
        place();
    return QObject::eventFilter(watched, event);
}

void DatePopup::setDate(const QDate &date)
{
    // The current time of day is kept, so setting a date in DateAndTime mode does not reset the
    // hour and minute.
    setDateTime(QDateTime(date, m_dateTime.time()));
}

void DatePopup::setDateTime(const QDateTime &dateTime)
{
    m_dateTime = dateTime;
    // Before the first show there is no picker. The value is kept and is pushed into the picker by
    // show().
    if (m_picker)
        m_picker->setDateTime(dateTime);
}

void DatePopup::setBounds(const QDate &minimum, const QDate &maximum)
{
    m_bounded = true;
    m_minimum = minimum;
    m_maximum = maximum;
}

void DatePopup::show()
{
    if (!m_box)
        build();
    // Unless bounded otherwise, nothing later than today can be chosen.
    const QDate minimum = m_bounded && m_minimum.isValid() ? m_minimum : QDate(100, 1, 1);
    // Unbounded, the range is 0100-01-01 to today. After setBounds with two invalid dates it is
    // 0100-01-01 to 9999-12-31. qMax turns a maximum earlier than the minimum into a single-day
    // range, so bounds of 2030 and 2020 allow only the minimum.
    const QDate maximum = !m_bounded ? Age::today() : m_maximum.isValid() ? m_maximum : QDate(9999, 12, 31);
    const QDateTime shown = m_dateTime;
    m_picker->setDateRange(minimum, qMax(minimum, maximum));
    // The stored date is clamped into the range, so a date later than today in an unbounded pop-up
    // opens on today.
    m_picker->setDateTime(QDateTime(qBound(minimum, shown.date(), qMax(minimum, maximum)), shown.time()));
    m_picker->showDays();
    Popupwindow::shareInstance()->setShowContentView(m_box);
    QWidget *host = m_box->parentWidget();
    // The filter is installed again at each show. Qt drops an existing copy of the same filter
    // first, so the watch does not stack.
    if (host)
        host->installEventFilter(this);
    place();
}

void DatePopup::hide()
{
    if (isShown())
        Popupwindow::shareInstance()->hide();
}

bool DatePopup::isShown() const
{
    // All three conditions must hold: the box exists, it is visible, and the shared host is shown.
    return m_box && m_box->isVisible() && Popupwindow::shareInstance()->isShown();
}

void DatePopup::confirm()
{
    // The date is read from the picker itself at the moment of confirming, not only from the copy
    // kept up to date by the signal.
    if (m_picker)
        m_dateTime = m_picker->dateTime();
    const QDate date = m_dateTime.date();
    // The pop-up hides before calling back. The callback runs only while the context object passed
    // to setConfirmed still exists.
    hide();
    if (m_context && m_confirmed)
        m_confirmed(date);
}
