/*
 * The password change page has three masked fields and a green 确定 button wired to
 * submitButtonClick. The click checks the fields in a fixed order and shows only the first
 * failure. When every check passes, the new password goes to submit under "passWord" for the
 * profile's password row, with a callback that hands it to the messaging client.
 */
#include "member/My_updPWDController.h"

#include "core/FormStyle.h"
#include "core/NoticeHUD.h"
#include "member/My_UserInfoController.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/net/PasswordHash.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void My_updPWDController::viewDidLoad()
{
    setUpEditor(QStringLiteral("重置密码"));
    QWidget *panel = FormStyle::makePanel(view());
    auto *fields = new QVBoxLayout(panel);
    fields->setContentsMargins(20, 0, 20, 0);
    fields->setSpacing(0);
    // Every field built by this helper masks its input and is parented to the panel, which the
    // separator lines between the fields share.
    auto field = [panel](const QString &placeholder, const QString &name) {
        QLineEdit *edit = FormStyle::makeField(placeholder, panel);
        edit->setObjectName(name);
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    };
    m_oldpassword = field(QStringLiteral("请输入旧密码"), QStringLiteral("oldpassword"));
    m_password = field(QStringLiteral("请输入6-18位新密码"), QStringLiteral("password"));
    m_newpassword = field(QStringLiteral("请再次输入新密码"), QStringLiteral("newpassword"));
    fields->addWidget(m_oldpassword);
    fields->addWidget(FormStyle::makeLine(panel));
    fields->addWidget(m_password);
    fields->addWidget(FormStyle::makeLine(panel));
    fields->addWidget(m_newpassword);

    m_submitButton = FormStyle::makeGreenButton(QStringLiteral("确定"), 4, view());
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setFixedHeight(45);
    connect(m_submitButton, &QPushButton::clicked, this, &My_updPWDController::submitButtonClick);

    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(30);
    column->addWidget(panel);
    auto *button = new QHBoxLayout;
    button->setContentsMargins(20, 0, 20, 0);
    button->addWidget(m_submitButton);
    column->addLayout(button);
    column->addStretch();
}

void My_updPWDController::submitButtonClick()
{
    // Only the first field is checked because viewDidLoad creates all three together.
    if (!m_oldpassword)
        return;
    const QString old = m_oldpassword->text();
    const QString next = m_password->text();
    QString error;
    // The checks run in order and stop at the first failure. A wrong old password is reported even
    // when the new ones also differ, and for the new password 5 characters fail the 6 to 18 range
    // while 6 and 18 pass.
    if (old.isEmpty())
        error = QStringLiteral("请输入旧密码");
    // The record keeps only a hash: the typed password is checked against it here.
    else if (!PasswordHash::matches(m_oldPwd, old))
        error = QStringLiteral("旧密码错误");
    else if (next.size() < 6 || next.size() > 18)
        error = QStringLiteral("请输入6-18位新密码");
    else if (next != m_newpassword->text())
        error = QStringLiteral("两次密码不一致");
    // error stays empty only when every check passed.
    if (!error.isEmpty()) {
        NoticeHUD::showError(error);
        return;
    }
    // The messaging service takes its accounts from the app server: the session signs in again
    // (a reconnection, the next start) with the new password.
    submit(QStringLiteral("passWord"), next, QStringLiteral("密码修改成功"), My_UserInfoController::PasswordRow,
           [next] { MessagingClient::shared()->updatePassword(next); });
}
