#pragma once

#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QString>

// "手机号": the number bound to the account (the login name), and the way to the password page
// of a number change that has no request behind it.
class My_updPhoneController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    QString loginName() const { return m_loginName; }
    void setLoginName(const QString &loginName) { m_loginName = loginName; }
    QLabel *numberLabel() const { return m_numberLabel; }
    // "更换手机号".
    void toNextPage();

protected:
    void viewDidLoad() override;

private:
    QString m_loginName;
    QPointer<QLabel> m_numberLabel;
};
