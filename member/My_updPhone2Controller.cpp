#include "member/My_updPhone2Controller.h"

#include "core/FormStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void My_updPhone2Controller::viewDidLoad()
{
    setTitle(QStringLiteral("绑定手机"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });
    view()->installEventFilter(this);

    QWidget *panel = FormStyle::makePanel(view());
    panel->setFixedHeight(50);
    m_password = FormStyle::makeField(QStringLiteral("请输入登录密码"), panel);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setClearButtonEnabled(true);
    m_password->installEventFilter(this);
    auto *inPanel = new QVBoxLayout(panel);
    inPanel->setContentsMargins(20, 3, 20, 3);
    inPanel->addWidget(m_password);

    m_next = FormStyle::makeGreenButton(QStringLiteral("下一步"), 4, view());
    m_next->setObjectName(QStringLiteral("nextButton"));
    m_next->setFixedHeight(45);
    // No request exists for changing the bound number: the button carries no action.

    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 30, 0, 0);
    column->setSpacing(20);
    column->addWidget(panel);
    auto *button = new QHBoxLayout;
    button->setContentsMargins(20, 0, 20, 0);
    button->addWidget(m_next);
    column->addLayout(button);
    column->addStretch();
}

void My_updPhone2Controller::backPage()
{
    // Past the phone page, back to the profile page.
    popToScreenBelow(2);
}

bool My_updPhone2Controller::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::MouseButtonPress) {
        endEditing();
    } else if (event->type() == QEvent::FocusIn) {
        // The field is emptied each time editing begins (found through the event: the filter
        // also sees the field while it is being destroyed).
        if (auto *field = qobject_cast<QLineEdit *>(watched))
            field->clear();
    }
    return ViewController::eventFilter(watched, event);
}
