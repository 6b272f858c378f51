#pragma once

#include "member/My_FieldEditorController.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// "重置密码": the old password checked on the phone against the stored hash, the new one
// (6 to 18 characters) typed twice; only the new one is sent, under "passWord".
class My_updPWDController : public My_FieldEditorController {
    Q_OBJECT
public:
    using My_FieldEditorController::My_FieldEditorController;

    // The stored record's "passWord": a salted hash of the member's password.
    QString oldPwd() const { return m_oldPwd; }
    void setOldPwd(const QString &oldPwd) { m_oldPwd = oldPwd; }

    QLineEdit *oldpassword() const { return m_oldpassword; }
    QLineEdit *password() const { return m_password; }
    QLineEdit *newpassword() const { return m_newpassword; }
    QPushButton *submitButton() const { return m_submitButton; }
    void submitButtonClick();

protected:
    void viewDidLoad() override;

private:
    QString m_oldPwd;
    QPointer<QLineEdit> m_oldpassword;
    QPointer<QLineEdit> m_password;
    QPointer<QLineEdit> m_newpassword;
    QPointer<QPushButton> m_submitButton;
};
