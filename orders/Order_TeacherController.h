#pragma once

#include "core/EMTextView.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QVariantMap>

class BookingFlow;

// The booking page of a teacher's lesson: the teacher (picture, name, what they teach, the
// price of a lesson), a call and a text message to them, a remark, and the button that creates
// the order. A paid lesson goes on to the payment page; a free one returns to the teacher.
class Order_TeacherController : public ViewController {
    Q_OBJECT
public:
    explicit Order_TeacherController(QObject *parent = nullptr);

    // Set by the opener before the push: the teacher's server id.
    QString teacherId() const { return m_teacherId; }
    void setTeacherId(const QString &teacherId) { m_teacherId = teacherId; }

    // The teacher record as the server sent it; empty until it arrived.
    QVariantMap teacherInfo() const { return m_teacherInfo; }
    // The remark as it will be sent: empty while the placeholder shows.
    QString remark() const;

    QScrollArea *scrollView() const { return m_scrollView; }
    QWidget *footView() const { return m_footView; }
    QLabel *headImage() const { return m_headImage; }
    QLabel *headName() const { return m_headName; }
    QLabel *showProject() const { return m_showProject; }
    QLabel *showStandard() const { return m_showStandard; }
    QLabel *addr() const { return m_addr; }
    QLabel *serviceTime() const { return m_serviceTime; }
    QPushButton *callPhoneButton() const { return m_callPhone; }
    QPushButton *sendMessageButton() const { return m_sendMessage; }
    EMTextView *desc() const { return m_desc; }
    QLabel *totalPrice() const { return m_totalPrice; }
    QPushButton *submitButton() const { return m_submitButton; }

    void callPhoneButtonClick();
    void sendMessageButtonClick();
    void submitButtonClick();
    void backPage();
    void getTeacherData();

protected:
    void viewDidLoad() override;

private:
    void buildViews();
    void showTeacherInfo();
    QString recordText(const QString &key) const;

    QString m_teacherId;
    QVariantMap m_teacherInfo;
    BookingFlow *m_booking;

    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_footView;
    QPointer<QLabel> m_headImage;
    QPointer<QLabel> m_headName;
    QPointer<QLabel> m_showProject;
    QPointer<QLabel> m_showStandard;
    QPointer<QLabel> m_addr;
    QPointer<QLabel> m_serviceTime;
    QPointer<QPushButton> m_callPhone;
    QPointer<QPushButton> m_sendMessage;
    QPointer<EMTextView> m_desc;
    QPointer<QLabel> m_totalPrice;
    QPointer<QPushButton> m_submitButton;
};
