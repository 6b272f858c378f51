#include "app/LoginController.h"

#include "app/RegisterController.h"
#include "core/AppColours.h"
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/FormStyle.h"
#include "core/MemberLogout.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A login answer's "data" that names a member: an object with an "id" (text or number).
bool isMemberRecord(const QVariantMap &record)
{
    const QVariant id = record.value(QStringLiteral("id"));
    return id.typeId() != QMetaType::Bool && !id.toString().trimmed().isEmpty();
}

QPushButton *textButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }").arg(AppColours::link().name()));
    return button;
}
} // namespace

void LoginController::viewDidLoad()
{
    setTitle(QStringLiteral("登录"));
    QWidget *root = view();
    FormStyle::setBackground(root, AppConfig::colorWithHexString(QStringLiteral("#ececec")));
    // A tap on the background takes the focus, which ends editing.
    root->setFocusPolicy(Qt::ClickFocus);

    QWidget *panel = FormStyle::makePanel(root);
    m_username = FormStyle::makeField(QStringLiteral("请输入手机号"), panel);
    m_username->setObjectName(QStringLiteral("username"));
    m_username->setClearButtonEnabled(true);
    m_password = FormStyle::makeField(QStringLiteral("请输入密码"), panel);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setClearButtonEnabled(true);
    // Clearing the name with its clear button empties the password too.
    for (auto *button : m_username->findChildren<QToolButton *>()) {
        if (button->defaultAction() && button->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction"))
            connect(button, &QToolButton::clicked, this, [this] { m_password->clear(); });
    }
    auto *fields = new QVBoxLayout(panel);
    fields->setContentsMargins(15, 0, 0, 0);
    fields->setSpacing(0);
    fields->addWidget(m_username);
    fields->addWidget(FormStyle::makeLine(panel));
    fields->addWidget(m_password);

    m_loginButton = FormStyle::makeGreenButton(QStringLiteral("登录"), 4, root);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setFixedHeight(44);
    connect(m_loginButton, &QPushButton::clicked, this, &LoginController::loginButtonClick);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginController::loginButtonClick);

    m_wjPwd = textButton(QStringLiteral("忘记密码"), root);
    m_wjPwd->setObjectName(QStringLiteral("wjPwd"));
    connect(m_wjPwd, &QPushButton::clicked, this, &LoginController::forgetButtonClick);
    m_registerButton = textButton(QStringLiteral("注册"), root);
    m_registerButton->setObjectName(QStringLiteral("registerButton"));
    connect(m_registerButton, &QPushButton::clicked, this, &LoginController::registerButtonClick);
    m_shuLine = new PlainLabel(root);
    m_shuLine->setObjectName(QStringLiteral("shuLine"));
    m_shuLine->setFixedSize(1, 16);
    m_shuLine->setStyleSheet(QStringLiteral("background: #009e6f;"));

    auto *links = new QHBoxLayout;
    links->addStretch();
    links->addWidget(m_wjPwd);
    links->addWidget(m_shuLine);
    links->addWidget(m_registerButton);
    links->addStretch();
    auto *button = new QHBoxLayout;
    button->setContentsMargins(15, 0, 15, 0);
    button->addWidget(m_loginButton);

    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(20);
    column->addWidget(panel);
    column->addLayout(button);
    column->addLayout(links);
    column->addStretch();
}

void LoginController::loginButtonClick()
{
    hideHud();
    endEditing();
    if (m_username->text().isEmpty()) {
        showHint(QStringLiteral("请输入11位用户名"));
        return;
    }
    if (m_password->text().isEmpty()) {
        showHint(QStringLiteral("请输入密码"));
        return;
    }
    ServerRequest request;
    request.path = QStringLiteral("shop/member/login.html");
    request.parameters = QVariantMap{{QStringLiteral("loginName"), m_username->text()},
                                     {QStringLiteral("passWord"), m_password->text()}};
    request.channel = ServerRequest::Channel::Toast;
    // The messaging account gets the name and password the app server accepted, even when the
    // fields are edited while the request is out.
    AppServer::send(this, request, [this, name = m_username->text(), password = m_password->text()](const ServerReply &reply) {
        hideHud();
        const QVariantMap record = reply.dataMap();
        // Without a member id every later request would go out without "memberId".
        if (!isMemberRecord(record)) {
            qDebug().noquote() << QStringLiteral("login answer without a member record");
            showHint(Localization::text("login.fail"));
            return;
        }
        AppConfig::saveUserInfo(record);
        toMainController(name, password);
    });
}

void LoginController::toMainController(const QString &name, const QString &password)
{
    showHudInView(view(), Localization::text("正在登录"));
    // The messaging service stands in for one whose accounts the app server makes: the member
    // it accepted gets an account of that name and password before signing in to it.
    MessagingClient::shared()->provisionAccount(name, password, this, [this, name, password](const MessagingStatus &error) {
        if (error) {
            messagingLoginFailed(error);
            return;
        }
        MessagingClient::shared()->login(name, password, this, [this](const MessagingResult<LoginInfo> &result) {
            if (!result.ok() || result.value.isEmpty()) {
                messagingLoginFailed(result.error);
                return;
            }
            hideHud();
            MessagingClient *service = MessagingClient::shared();
            service->setAutoLoginEnabled(true);
            service->fetchMyGroups(service, {});
            NotificationCenter::defaultCenter()->postNotification(QStringLiteral("loginStateChange"), true);
            saveLastLoginUsername();
        });
    });
}

void LoginController::messagingLoginFailed(const MessagingStatus &error)
{
    hideHud();
    const QString description = error ? error->description : QString();
    qDebug().noquote() << Format::string(QStringLiteral("error:%@"), description);
    // Leaving the member on this screen without a word would look like nothing happened; the
    // service's own wording stays in the log.
    showHint(Localization::text("login.messagingRefused"));
}

void LoginController::saveLastLoginUsername()
{
    const QString username = MessagingClient::shared()->loginInfo().username;
    if (username.isEmpty())
        return;
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->setObject(username, MemberLogout::lastLoginKey());
    defaults->synchronize();
}

QString LoginController::lastLoginUsername()
{
    const QString username = UserDefaults::standardUserDefaults()->stringForKey(MemberLogout::lastLoginKey());
    return username.isEmpty() ? QString() : username;
}

void LoginController::registerButtonClick()
{
    navigationController()->pushViewController(new RegisterController, true);
}

void LoginController::forgetButtonClick()
{
    hideHud();
    showHint(QStringLiteral("敬请等待"));
}
