#pragma once

#include "app/SmsCodeController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// The password-reset screen: it can have an SMS code sent to a phone number, like the
// registration screen, but the app server defines no reset request, so its submit button does
// nothing. No navigation of the app opens it.
class ForgetPWDController : public SmsCodeController {
    Q_OBJECT
public:
    explicit ForgetPWDController(QObject *parent = nullptr);

    // Outlets, made when the view loads.
    QPushButton *yzmButton() const { return m_yzmButton; }
    QPushButton *submitButton() const { return m_submitButton; }
    QLabel *line() const { return m_line; }

protected:
    void viewDidLoad() override;

private:
    QPointer<QPushButton> m_yzmButton;
    QPointer<QPushButton> m_submitButton;
    QPointer<QLabel> m_line;
};
