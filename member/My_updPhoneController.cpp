/*
 * Builds the "手机号" screen: a grey panel holding the phone image and the bound number, and below it
 * a white "更换手机号" row with an arrow at its right end. A tap on that row pushes the password page
 * onto the navigation stack. The back button pops one screen.
 */
#include "member/My_updPhoneController.h"

#include "core/FormStyle.h"
#include "member/My_updPhone2Controller.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void My_updPhoneController::viewDidLoad()
{
    setTitle(QStringLiteral("手机号"));
    // The back action pops the single screen below this one.
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { popToScreenBelow(1); });

    QWidget *panel = FormStyle::makePanel(view());
    panel->setFixedHeight(200);
    auto *phone = new PlainLabel(panel);
    phone->setPixmap(ImageLibrary::named(QStringLiteral("myphone")));
    phone->setAlignment(Qt::AlignHCenter);
    // The number is read from m_loginName once, here, so setLoginName must be called before the
    // view loads for the label to show it.
    m_numberLabel = new PlainLabel(QStringLiteral("绑定的手机号\n%1").arg(m_loginName), panel);
    m_numberLabel->setObjectName(QStringLiteral("numberLabel"));
    m_numberLabel->setAlignment(Qt::AlignCenter);
    m_numberLabel->setWordWrap(true);
    m_numberLabel->setStyleSheet(QStringLiteral("color: #454545; font-size: 16px;"));
    auto *inPanel = new QVBoxLayout(panel);
    inPanel->setContentsMargins(0, 30, 0, 10);
    inPanel->setSpacing(10);
    inPanel->addWidget(phone);
    inPanel->addWidget(m_numberLabel);
    inPanel->addStretch();

    auto *change = new QPushButton(QStringLiteral("更换手机号"), view());
    change->setObjectName(QStringLiteral("changeNumber"));
    change->setFixedHeight(50);
    change->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #454545; font-size: 16px; border: none;"
                                         " text-align: left; padding: 0 10px; }"));
    // The title at the left, the arrow at the right end, 15 in.
    FormStyle::addArrowAtRightEnd(change, 15);
    connect(change, &QPushButton::clicked, this, &My_updPhoneController::toNextPage);

    // Panel and row stack from the top, 10 apart and 10 in from the sides. The trailing stretch
    // keeps both at their fixed heights (200 and 50) instead of spreading them down the view.
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(10, 10, 10, 0);
    column->setSpacing(10);
    column->addWidget(panel);
    column->addWidget(change);
    column->addStretch();
}

void My_updPhoneController::toNextPage()
{
    // Without a navigation controller the tap does nothing.
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(new My_updPhone2Controller, true);
}
