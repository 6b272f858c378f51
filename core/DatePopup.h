#pragma once

#include <QDate>
#include <QDateEdit>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// The date pop-up of the profile and application forms: a white box 280 by 202.5 with rounded
// corners, a date picker (dates only, none later than today on the app's clock) over "取消" and
// "确认", centred on the window through the pop-up host. The picker keeps the date it showed
// last between openings; the box is remade if the host dropped it.
class DatePopup : public QObject {
    Q_OBJECT
public:
    explicit DatePopup(QObject *parent = nullptr);
    ~DatePopup() override;

    // "确认" hides the pop-up, then hands over the date shown.
    void setConfirmed(QObject *context, std::function<void(const QDate &date)> confirmed);
    void show();
    void hide();
    bool isShown() const;

    // Bounds of the openings from now on; an invalid date leaves that side open. Until this is
    // called, nothing later than today.
    void setBounds(const QDate &minimum, const QDate &maximum);

    QDate date() const { return m_date; }
    void setDate(const QDate &date);
    // The picker while the box exists.
    QDateEdit *datePicker() const { return m_picker; }
    QWidget *box() const { return m_box; }
    void confirm();

private:
    void build();

    QPointer<QWidget> m_box;
    QPointer<QDateEdit> m_picker;
    QDate m_date;
    QDate m_minimum;
    QDate m_maximum;
    bool m_bounded = false;
    QPointer<QObject> m_context;
    std::function<void(const QDate &)> m_confirmed;
};
