#pragma once

#include "platform/messaging/MessagingError.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// The root of the signed-out app. Signs a member in against the app server, whose answer
// becomes the stored member record, then against the messaging service with the same name
// and password; only when both succeed is "loginStateChange" posted with YES.
class LoginController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    // Outlets, made when the view loads.
    QLineEdit *username() const { return m_username; }
    QLineEdit *password() const { return m_password; }
    QPushButton *wjPwd() const { return m_wjPwd; }
    QPushButton *registerButton() const { return m_registerButton; }
    QPushButton *loginButton() const { return m_loginButton; }
    QLabel *shuLine() const { return m_shuLine; }

    void loginButtonClick();
    void registerButtonClick();
    void forgetButtonClick();
    // Signs in to the messaging service with what the app server accepted.
    void toMainController(const QString &name, const QString &password);
    void saveLastLoginUsername();
    // The messaging user name of the last successful login, or a null QString.
    static QString lastLoginUsername();

protected:
    void viewDidLoad() override;

private:
    void messagingLoginFailed(const MessagingStatus &error);

    QPointer<QLineEdit> m_username;
    QPointer<QLineEdit> m_password;
    QPointer<QPushButton> m_wjPwd;
    QPointer<QPushButton> m_registerButton;
    QPointer<QPushButton> m_loginButton;
    QPointer<QLabel> m_shuLine;
};
