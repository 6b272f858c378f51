#include "app/SmsCodeController.h"

#include "core/AppServer.h"
#include "core/FormStyle.h"
#include "core/NoticeHUD.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kTickMs = 1000;
const QString kSendTitle = QStringLiteral("发送验证码");
} // namespace

SmsCodeController::SmsCodeController(QObject *parent)
    : ViewController(parent)
    , m_timer(new Timer(this))
{
    // Re-armed by each tick while counting, so it stands still otherwise.
    m_timer->setSingleShot(true);
    connect(m_timer, &Timer::timeout, this, &SmsCodeController::timeChange);
}

QVBoxLayout *SmsCodeController::setUpCodeForm(QPushButton *codeButton, QLabel *line)
{
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });
    // A tap on the background takes the focus, which ends editing.
    view()->setFocusPolicy(Qt::ClickFocus);

    QWidget *panel = FormStyle::makePanel(view());
    m_username = FormStyle::makeField(QStringLiteral("请输入手机号"), panel);
    m_username->setObjectName(QStringLiteral("username"));
    m_username->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_yzm = FormStyle::makeField(QStringLiteral("请输入验证码"), panel);
    m_yzm->setObjectName(QStringLiteral("yzm"));
    m_yzm->setInputMethodHints(Qt::ImhDigitsOnly);
    m_codeButton = codeButton;
    codeButton->setText(kSendTitle);
    codeButton->setFixedHeight(32);
    connect(codeButton, &QPushButton::clicked, this, &SmsCodeController::yzmButtonClick);

    auto *codeRow = new QHBoxLayout;
    codeRow->setContentsMargins(0, 0, 15, 0);
    codeRow->addWidget(m_yzm, 1);
    codeRow->addWidget(codeButton);
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(15, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(m_username);
    rows->addWidget(line);
    rows->addLayout(codeRow);
    return rows;
}

void SmsCodeController::yzmButtonClick()
{
    const QString number = m_username ? m_username->text() : QString();
    if (number.size() != 11) {
        NoticeHUD::showPrompt(QStringLiteral("请输入11位手机号"));
        return;
    }
    if (m_countdown > 0)
        return;

    ServerRequest request;
    request.path = QStringLiteral("shop/member/sendRegisterMessage.ajax");
    request.parameters = QVariantMap{{QStringLiteral("mobile"), number}};
    request.channel = ServerRequest::Channel::NoticeHUD;
    request.info = ServerRequest::Show::Error;
    request.failure = ServerRequest::Show::Prompt;
    request.waiting = ServerRequest::Waiting::NoticeHUD;
    request.waitingHint = kSendTitle;
    // The answer is the code itself.
    request.log = ServerRequest::Log::None;
    AppServer::send(this, request, [this, number](const ServerReply &reply) {
        // The number the code went to, even when the field was edited while the request was out.
        m_photoStr = number;
        m_yzmStr = reply.dataText();
        m_countdown = kCountdownTicks;
        showCountdown();
        // The first tick follows at once, then one a second.
        m_timer->start(0);
    });
}

void SmsCodeController::timeChange()
{
    --m_countdown;
    if (m_countdown > 0)
        m_timer->start(kTickMs);
    showCountdown();
}

void SmsCodeController::showCountdown()
{
    if (m_codeButton)
        m_codeButton->setText(m_countdown > 0 ? Format::string(QStringLiteral("重新发送(%d)"), m_countdown) : kSendTitle);
}

void SmsCodeController::backPage()
{
    // Closes this screen, not whatever was pushed over it meanwhile (the terms page, say).
    popToScreenBelow(1);
}

