#include "orders/Order_ApplyRefundController.h"

#include "core/AppServer.h"
#include "core/EMTextView.h"
#include "core/FormStyle.h"
#include "core/NoticeHUD.h"
#include "orders/OrderRecord.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

#include <QVBoxLayout>

namespace {
const QString kReasonPlaceholder = QStringLiteral("请输入退款理由");
// The success message stays this long before the member is taken back to the list.
constexpr int kReturnDelayMs = 1000;
} // namespace

Order_ApplyRefundController::Order_ApplyRefundController(QObject *parent)
    : ViewController(parent)
{
}

void Order_ApplyRefundController::viewDidLoad()
{
    setTitle(QStringLiteral("申请退款"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { popToScreenBelow(1); });
    auto *done = new BarButtonItem(QStringLiteral("确定"));
    done->setAction(this, [this] { completeMethod(); });
    navigationItem()->setRightBarButtonItem(done);

    // A tap on the page outside the field takes the focus: editing ends.
    view()->setFocusPolicy(Qt::ClickFocus);
    m_tv = new EMTextView(view());
    m_tv->setObjectName(QStringLiteral("tv"));
    m_tv->setFixedHeight(180);
    m_tv->setFrameShape(QFrame::NoFrame);
    FormStyle::setBackground(m_tv->viewport(), Qt::white);
    QFont font = m_tv->font();
    font.setPixelSize(16);
    m_tv->setFont(font);
    m_tv->setPlaceholder(kReasonPlaceholder);
    auto *page = new QVBoxLayout(view());
    page->setContentsMargins(10, 10, 10, 10);
    page->addWidget(m_tv);
    page->addStretch();
}

void Order_ApplyRefundController::completeMethod()
{
    if (!m_tv || m_sending)
        return;
    // Empty while the placeholder shows, and also when everything typed was deleted while the
    // field is still being edited: a refund needs a reason either way.
    const QString reason = m_tv->text();
    if (reason.isEmpty()) {
        NoticeHUD::showPrompt(kReasonPlaceholder);
        return;
    }
    ServerRequest request;
    request.path = QStringLiteral("shop/order/applyRefund.html");
    request.parameters = QVariantMap{
        {QStringLiteral("orderId"), m_orderId},
        {QStringLiteral("applyMemberId"), m_applyMemberId},
        {QStringLiteral("reason"), reason},
    };
    // The server's refusal is an error here, not a prompt.
    request.info = ServerRequest::Show::Error;
    m_sending = true;
    AppServer::send(
        this, request,
        [this](const ServerReply &) {
            NoticeHUD::showSuccess(QStringLiteral("申请成功"));
            OrderRecord::postChanged();
            // Tied to the page: once it is gone nothing is popped.
            Timer::singleShot(kReturnDelayMs, this, [this] { backPage1(); });
        },
        [this] { m_sending = false; });
}

void Order_ApplyRefundController::backPage1()
{
    // Past the order's detail page, to the order list that opened it.
    popToScreenBelow(2);
}
