#pragma once

#include "app/SmsCodeController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// Creates a member account from a mobile phone number: the member gets an SMS code, types it,
// a password twice and ticks the terms; the screen registers number, password and code, which
// the server checks, and goes back. It does not sign the member in.
class RegisterController : public SmsCodeController {
    Q_OBJECT
public:
    static constexpr int kCloseDelayMs = 1500;

    explicit RegisterController(QObject *parent = nullptr);

    // Outlets, made when the view loads.
    QLineEdit *password() const { return m_password; }
    QLineEdit *newpwd() const { return m_newpwd; }
    QPushButton *getyzm() const { return m_getyzm; }
    // Checkable: checked = ticked.
    QPushButton *agreed() const { return m_agreed; }
    QPushButton *service() const { return m_service; }
    QPushButton *registerButton() const { return m_registerButton; }
    QLabel *line1() const { return m_line1; }
    QLabel *line2() const { return m_line2; }
    QLabel *line3() const { return m_line3; }

    void registerButtonClick();
    void serviceButtonClick();

protected:
    void viewDidLoad() override;

private:
    // The toast of the first check the form fails, in the order the member reads them; empty
    // when the form may be sent.
    QString formError() const;

    QPointer<QLineEdit> m_password;
    QPointer<QLineEdit> m_newpwd;
    QPointer<QPushButton> m_getyzm;
    QPointer<QPushButton> m_agreed;
    QPointer<QPushButton> m_service;
    QPointer<QPushButton> m_registerButton;
    QPointer<QLabel> m_line1;
    QPointer<QLabel> m_line2;
    QPointer<QLabel> m_line3;
};
