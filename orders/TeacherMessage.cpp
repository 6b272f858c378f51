/*
 * Opens the phone's SMS composer with a teacher's number and the app's invitation text, then shows
 * an alert telling how sending ended. compose asks the shared composer first, so a device without
 * SMS gets the alert at once and no composer. The composer's result code goes through resultText,
 * and an empty text means no alert is shown.
 */
#include "orders/TeacherMessage.h"

#include "platform/kits/MessageComposer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

namespace {
// A one-button alert that shows itself.
void alert(const QString &message)
{
    (new AlertView(QStringLiteral("提示信息"), message, QStringLiteral("确定"), {}))->show();
}
} // namespace

QString TeacherMessage::resultText(int result)
{
    switch (result) {
    case MessageComposer::Cancelled:
        return QStringLiteral("发送取消");
    case MessageComposer::Sent:
        return QStringLiteral("发送成功");
    case MessageComposer::Failed:
        return QStringLiteral("发送失败");
    case MessageComposer::Unavailable:
        return QStringLiteral("设备没有短信功能");
    default:
        // Codes outside the four known results give empty text, which the callback in compose
        // takes as no alert.
        return {};
    }
}

void TeacherMessage::compose(ViewController *page, const QString &mobile)
{
    MessageComposer *composer = MessageComposer::shared();
    if (!composer->canSendText()) {
        alert(QStringLiteral("设备没有短信功能"));
        return;
    }
    const MessageComposeRequest request{{mobile}, QStringLiteral("快来Velmora寻找牌友吧！"), QStringLiteral("测试短信")};
    composer->present(page, request, page, [](int result) {
        const QString text = resultText(result);
        if (!text.isEmpty())
            alert(text);
    });
}
