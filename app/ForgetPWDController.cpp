/*
 * Lays out the password-reset page on the shared SMS-code form. A code button and a separator line
 * go to setUpCodeForm, and the form's widget is stacked above a full-width submit button, all
 * pinned to the top of the page.
 */
#include "app/ForgetPWDController.h"

#include "core/FormStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ForgetPWDController::ForgetPWDController(QObject *parent)
    : SmsCodeController(parent)
{
}

void ForgetPWDController::viewDidLoad()
{
    setTitle(QStringLiteral("忘记密码"));
    QWidget *root = view();

    m_yzmButton = FormStyle::makeGreenButton(QString(), 3, root);
    // Beside a field, in the size of the field's text rather than the page's action.
    m_yzmButton->setStyleSheet(m_yzmButton->styleSheet() + QStringLiteral("QPushButton { font-size: 14px; }"));
    m_yzmButton->setObjectName(QStringLiteral("yzmButton"));
    m_line = FormStyle::makeLine(root);
    // The rows sit inside a widget of their own; the column below reaches that widget through the
    // layout's parent.
    QVBoxLayout *rows = setUpCodeForm(m_yzmButton, m_line);

    // No action: there is no reset request to send.
    m_submitButton = FormStyle::makeGreenButton(QStringLiteral("提交"), 4, root);
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    // 44 pixels tall, with 15-pixel margins at the sides.
    m_submitButton->setFixedHeight(44);
    auto *submitRow = new QHBoxLayout;
    submitRow->setContentsMargins(15, 0, 15, 0);
    submitRow->addWidget(m_submitButton);

    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(20);
    column->addWidget(rows->parentWidget());
    column->addLayout(submitRow);
    // The stretch keeps the form at the top instead of spreading it down the page.
    column->addStretch();
}
