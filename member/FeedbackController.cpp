/*
 * Builds the feedback page, a 200-pixel text view under the navigation bar with a submit button,
 * and sends the text to the app server. viewDidLoad wires up the back button, the submit button
 * and an event filter on the page view. eventFilter ends editing when the page background is
 * pressed. submitButtonClick checks the text and guards against repeats with m_sending; on
 * acceptance it shows a success message and leaves the page.
 */
#include "member/FeedbackController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/EMTextView.h"
#include "core/FormStyle.h"
#include "core/NoticeHUD.h"
#include "platform/foundation/Format.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

#include <QDebug>
#include <QEvent>
#include <QVBoxLayout>

namespace {
// One string serves as both the placeholder in the empty view and the prompt shown when submit is
// tapped with nothing written.
const QString kHint = QStringLiteral("请输入意见反馈");
} // namespace

void FeedbackController::viewDidLoad()
{
    setTitle(QStringLiteral("意见反馈"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });
    auto *submit = new BarButtonItem(QStringLiteral("提交"));
    submit->setAction(this, [this] { submitButtonClick(); });
    navigationItem()->setRightBarButtonItem(submit);
    // The filter lets eventFilter see presses on the page background. Presses that land on the
    // text view go to that widget, so they do not reach this filter.
    view()->installEventFilter(this);

    m_feedBack = new EMTextView(view());
    m_feedBack->setObjectName(QStringLiteral("feedBack"));
    m_feedBack->setFixedHeight(200);
    m_feedBack->setStyleSheet(QStringLiteral("background: white; font-size: 16px; border: none;"));
    m_feedBack->setPlaceholder(kHint);
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(10, 10, 10, 0);
    column->addWidget(m_feedBack);
    column->addStretch();
}

QString FeedbackController::opinionText() const
{
    return m_feedBack ? m_feedBack->text() : QString();
}

bool FeedbackController::eventFilter(QObject *watched, QEvent *event)
{
    // A touch on the page outside the text ends editing.
    if (watched == view() && event->type() == QEvent::MouseButtonPress)
        endEditing();
    return ViewController::eventFilter(watched, event);
}

void FeedbackController::submitButtonClick()
{
    // An emptied view shows its hint again first.
    endEditing();
    // A missing view, or one still showing the hint, sends nothing and shows the hint as a prompt
    // instead.
    if (!m_feedBack || m_feedBack->isShowingPlaceholder()) {
        NoticeHUD::showPrompt(kHint);
        return;
    }
    // m_sending is set before the request goes out and cleared in both callbacks, so taps while an
    // answer is pending are ignored.
    if (m_sending)
        return;
    m_sending = true;
    ServerRequest request;
    request.path = QStringLiteral("shop/opinion/memberOpinion.ajax");
    request.parameters = QVariantMap{{QStringLiteral("content"), m_feedBack->text()},
                                     {QStringLiteral("memberId"), AppConfig::getUserInfoByKey(QStringLiteral("id"))},
                                     {QStringLiteral("flag"), QStringLiteral("0")}};
    request.channel = ServerRequest::Channel::NoticeHUD;
    request.info = ServerRequest::Show::Error;
    request.failure = ServerRequest::Show::Error;
    AppServer::send(
        this, request,
        [this](const ServerReply &) {
            m_sending = false;
            NoticeHUD::showSuccess(QStringLiteral("提交成功"));
            // The page closes only after an accepted answer; after a failure it stays open with
            // the text kept.
            backPage();
        },
        [this] { m_sending = false; });
}

void FeedbackController::backPage()
{
    popToScreenBelow(1);
}
