/*
 * Builds the registration form on top of the number and code rows that SmsCodeController provides,
 * checks it on the screen and sends it to the server. viewDidLoad adds the two password fields,
 * the terms tick box, the agreement link and the register button below those rows.
 * registerButtonClick runs formError, posts the number, password and typed code, then provisions a
 * messaging account, shows a hint and goes back after kCloseDelayMs. The code checks depend on the
 * number and code the base class recorded when a code request succeeded.
 */
#include "app/RegisterController.h"

#include "core/AppColours.h"
#include "core/AppServer.h"
#include "core/FormStyle.h"
#include "member/Coop_ApplyAgreementController.h"
#include "platform/foundation/Timer.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RegisterController::RegisterController(QObject *parent)
    : SmsCodeController(parent)
{
}

void RegisterController::viewDidLoad()
{
    setTitle(QStringLiteral("注册"));
    QWidget *root = view();

    // The title is left empty because setUpCodeForm writes the send caption, and later the
    // countdown, into this button.
    m_getyzm = FormStyle::makeGreenButton(QString(), 3, root);
    // Beside a field, in the size of the field's text rather than the page's action.
    m_getyzm->setStyleSheet(m_getyzm->styleSheet() + QStringLiteral("QPushButton { font-size: 14px; }"));
    m_getyzm->setObjectName(QStringLiteral("getyzm"));
    m_line1 = FormStyle::makeLine(root);
    m_line2 = FormStyle::makeLine(root);
    m_line3 = FormStyle::makeLine(root);
    m_password = FormStyle::makeField(QStringLiteral("请输入6-18位密码"), root);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_newpwd = FormStyle::makeField(QStringLiteral("请再次输入密码"), root);
    m_newpwd->setObjectName(QStringLiteral("newpwd"));
    m_newpwd->setEchoMode(QLineEdit::Password);
    // This must run before anything else is added to the form. It creates the number and code
    // fields and returns the panel's column, to which the password rows are then appended.
    QVBoxLayout *rows = setUpCodeForm(m_getyzm, m_line1);
    rows->addWidget(m_line2);
    rows->addWidget(m_password);
    rows->addWidget(m_line3);
    rows->addWidget(m_newpwd);

    m_agreed = new QPushButton(root);
    m_agreed->setObjectName(QStringLiteral("agreed"));
    m_agreed->setAccessibleName(QStringLiteral("同意服务条款"));
    m_agreed->setCheckable(true);
    // The Off and On pixmaps swap with the button's checked state, so the box shows the tick
    // without any handler.
    QIcon box;
    box.addPixmap(ImageLibrary::named(QStringLiteral("gx_wxz40"), QSize(20, 20)), QIcon::Normal, QIcon::Off);
    box.addPixmap(ImageLibrary::named(QStringLiteral("gx_yxz40"), QSize(20, 20)), QIcon::Normal, QIcon::On);
    m_agreed->setIcon(box);
    m_agreed->setIconSize(QSize(20, 20));
    m_agreed->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *agreeText = new PlainLabel(QStringLiteral("我已阅读并同意"), root);
    m_service = new QPushButton(QStringLiteral("《用户注册服务协议》"), root);
    m_service->setObjectName(QStringLiteral("service"));
    m_service->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }").arg(AppColours::link().name()));
    connect(m_service, &QPushButton::clicked, this, &RegisterController::serviceButtonClick);
    auto *terms = new QHBoxLayout;
    terms->setContentsMargins(15, 0, 15, 0);
    terms->setSpacing(4);
    terms->addWidget(m_agreed);
    terms->addWidget(agreeText);
    terms->addWidget(m_service);
    terms->addStretch();

    m_registerButton = FormStyle::makeGreenButton(QStringLiteral("注册"), 3, root);
    m_registerButton->setObjectName(QStringLiteral("registerButton"));
    m_registerButton->setFixedHeight(44);
    connect(m_registerButton, &QPushButton::clicked, this, &RegisterController::registerButtonClick);
    auto *registerRow = new QHBoxLayout;
    registerRow->setContentsMargins(15, 0, 15, 0);
    registerRow->addWidget(m_registerButton);

    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(15);
    // This is the panel made by setUpCodeForm, reached through the column it returned.
    column->addWidget(rows->parentWidget());
    column->addLayout(terms);
    column->addLayout(registerRow);
    column->addStretch();
}

QString RegisterController::formError() const
{
    const QString number = username()->text();
    const QString code = yzm()->text();
    const QString pwd = m_password->text();
    if (number.size() != 11)
        return QStringLiteral("请输入11位手机号");
    if (code.isEmpty())
        return QStringLiteral("请输入验证码");
    // The server checks the code; the screen compares it too only when the server's answer
    // carried it. With no code requested yet nothing can match.
    if (sentNumber().isEmpty() || (!sentCode().isEmpty() && code != sentCode()))
        return QStringLiteral("验证码错误");
    if (number != sentNumber())
        return QStringLiteral("手机号和验证码不匹配");
    // Lengths 6 and 18 pass; 5 and 19 fail. The length counts UTF-16 units.
    if (pwd.size() < 6 || pwd.size() > 18)
        return QStringLiteral("请输入6-18位密码");
    if (pwd != m_newpwd->text())
        return QStringLiteral("两次密码不一致");
    if (!m_agreed->isChecked())
        return QStringLiteral("请勾选服务条款");
    return {};
}

void RegisterController::registerButtonClick()
{
    hideHud();
    endEditing();
    // The fields exist only after the view has loaded, and formError reads them all.
    if (!isViewLoaded())
        return;
    const QString error = formError();
    if (!error.isEmpty()) {
        showHint(error);
        return;
    }

    ServerRequest request;
    request.path = QStringLiteral("shop/member/register.html");
    // The server checks the code against the number it was sent to.
    const QString number = username()->text();
    const QString password = m_password->text();
    request.parameters = QVariantMap{{QStringLiteral("loginName"), number},
                                     {QStringLiteral("passWord"), password},
                                     {QStringLiteral("code"), yzm()->text()}};
    request.channel = ServerRequest::Channel::Toast;
    request.waiting = ServerRequest::Waiting::HudInView;
    request.waitingHint = QStringLiteral("注册中...");
    // The reply body is not used. The closure keeps the number and password exactly as they were
    // sent.
    AppServer::send(this, request, [this, number, password](const ServerReply &) {
        // The new member's messaging account, so card friends can reach the member before the
        // first sign-in; the sign-in provisions it again, so a failure here only goes to the log.
        MessagingClient *client = MessagingClient::shared();
        // The client object itself serves as the callback's context, so the result is logged even
        // if this screen has gone by then.
        client->provisionAccount(number, password, client, [](const MessagingStatus &error) {
            if (error)
                qDebug().noquote() << QStringLiteral("messaging account not provisioned:") << error->description;
        });
        showHint(QStringLiteral("注册成功"));
        // backPage runs kCloseDelayMs (1.5 s) after the success hint appears.
        Timer::singleShot(kCloseDelayMs, this, [this] { backPage(); });
    });
}

void RegisterController::serviceButtonClick()
{
    endEditing();
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // The agreement page is pushed over this screen. A later backPage still closes the
    // registration screen, because it pops to the screen below it.
    auto *agreement = new Coop_ApplyAgreementController;
    agreement->setWebViewTitle(QStringLiteral("用户注册服务协议"));
    agreement->setWebViewURL(QStringLiteral("fwxy/user.jsp"));
    navigation->pushViewController(agreement, true);
}
