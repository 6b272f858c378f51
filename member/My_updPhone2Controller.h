#pragma once

#include "platform/ui/ViewController.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// "绑定手机": the login password in front of "下一步". The app server has no request for changing
// the bound number, so the button does nothing; the back button returns to the profile page.
class My_updPhone2Controller : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    QLineEdit *password() const { return m_password; }
    QPushButton *nextButton() const { return m_next; }
    void backPage();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QLineEdit> m_password;
    QPointer<QPushButton> m_next;
};
