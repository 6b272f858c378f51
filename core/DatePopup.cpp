#include "core/DatePopup.h"

#include "core/Age.h"
#include "core/Popupwindow.h"
#include "platform/ui/Window.h"

#include <QDateEdit>
#include <QPushButton>

DatePopup::DatePopup(QObject *parent)
    : QObject(parent)
    , m_date(Age::today())
{
}

DatePopup::~DatePopup()
{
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
    const QSize screen = Window::mainScreenSize();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("datePopup"));
    box->setGeometry((screen.width() - 280) / 2, screen.height() / 2 - 30 - 101, 280, 203);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#datePopup { background: #ececec; border-radius: 5px; }"
                                      "QPushButton { background: white; color: #454545; font-size: 16px; border: none; }"));
    auto *picker = new QDateEdit(box);
    picker->setObjectName(QStringLiteral("datePicker"));
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setCalendarPopup(false);
    picker->setGeometry(0, 0, 280, 162);
    picker->setStyleSheet(QStringLiteral("background: white; font-size: 20px;"));
    picker->setAlignment(Qt::AlignCenter);
    auto *cancel = new QPushButton(QStringLiteral("取消"), box);
    cancel->setGeometry(0, 162, 139, 41);
    auto *ok = new QPushButton(QStringLiteral("确认"), box);
    ok->setGeometry(140, 162, 140, 41);
    connect(cancel, &QPushButton::clicked, this, &DatePopup::hide);
    connect(ok, &QPushButton::clicked, this, &DatePopup::confirm);
    connect(picker, &QDateEdit::dateChanged, this, [this](const QDate &date) { m_date = date; });
    m_box = box;
    m_picker = picker;
}

void DatePopup::setDate(const QDate &date)
{
    m_date = date;
    if (m_picker)
        m_picker->setDate(date);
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
    const QDate maximum = !m_bounded ? Age::today() : m_maximum.isValid() ? m_maximum : QDate(9999, 12, 31);
    m_picker->setDateRange(minimum, qMax(minimum, maximum));
    m_picker->setDate(qBound(minimum, m_date, qMax(minimum, maximum)));
    Popupwindow::shareInstance()->setShowContentView(m_box);
}

void DatePopup::hide()
{
    if (isShown())
        Popupwindow::shareInstance()->hide();
}

bool DatePopup::isShown() const
{
    return m_box && m_box->isVisible() && Popupwindow::shareInstance()->isShown();
}

void DatePopup::confirm()
{
    const QDate date = m_picker ? m_picker->date() : m_date;
    hide();
    if (m_context && m_confirmed)
        m_confirmed(date);
}
