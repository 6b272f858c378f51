#pragma once

#include "platform/ui/DatePicker.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// The date pop-up of the forms (a birth date, an application's dates, an invitation's time): a
// white box with rounded corners, a calendar (DatePicker; dates only unless the time is asked
// for, none later than today on the app's clock unless bounded otherwise) over "取消" and
// "确认", centred on the window through the pop-up host, as wide as the window allows up to
// 360 px and following its size. It keeps the date it showed last between openings; the box is
// remade if the host dropped it.
class DatePopup : public QObject {
    Q_OBJECT
public:
    explicit DatePopup(QObject *parent = nullptr, DatePicker::Mode mode = DatePicker::Mode::Date);
    ~DatePopup() override;

    // "确认" hides the pop-up, then hands over the date shown (dateTime() has its time).
    void setConfirmed(QObject *context, std::function<void(const QDate &date)> confirmed);
    void show();
    void hide();
    bool isShown() const;

    // Bounds of the openings from now on; an invalid date leaves that side open. Until this is
    // called, nothing later than today.
    void setBounds(const QDate &minimum, const QDate &maximum);

    QDate date() const { return m_dateTime.date(); }
    void setDate(const QDate &date);
    QDateTime dateTime() const { return m_dateTime; }
    void setDateTime(const QDateTime &dateTime);
    // The picker while the box exists.
    DatePicker *datePicker() const { return m_picker; }
    QWidget *box() const { return m_box; }
    void confirm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void place();

    DatePicker::Mode m_mode;
    QPointer<QWidget> m_box;
    QPointer<DatePicker> m_picker;
    QDateTime m_dateTime;
    QDate m_minimum;
    QDate m_maximum;
    bool m_bounded = false;
    QPointer<QObject> m_context;
    std::function<void(const QDate &)> m_confirmed;
};
