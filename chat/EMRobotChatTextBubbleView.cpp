/*
 * Shows robot menus like the text bubble: after the text bubble's own setModel, it again puts the
 * menu's text into the model, marks each choice line found after the title as tappable, and shows
 * those ranges; other messages keep what the text bubble showed.
 */
#include "chat/EMRobotChatTextBubbleView.h"

#include "core/RobotManager.h"

namespace {
// Missing keys give empty maps, so the result is an empty list.
QVariantList menuLines(const Message &message)
{
    const QVariantMap choice = message.ext.value(QStringLiteral("msgtype")).toMap().value(QStringLiteral("choice")).toMap();
    return choice.value(QStringLiteral("list")).toList();
}
} // namespace

void EMRobotChatTextBubbleView::setModel(const MessageModelPtr &model)
{
    EMChatTextBubbleView::setModel(model);
    if (!model || !RobotManager::isRobotMenuMessage(model->message()))
        return;
    model->content = RobotManager::getRobotMenuMessageContent(model->message());
    // Each line where it stands, after the title: the same words inside the title are not it.
    QList<TappableRange> ranges;
    const QString title = model->message().ext.value(QStringLiteral("msgtype")).toMap()
        .value(QStringLiteral("choice")).toMap().value(QStringLiteral("title")).toString();
    int from = int(title.size()) + 1;
    for (const QVariant &entry : menuLines(model->message())) {
        const QString line = entry.toString();
        const int at = line.isEmpty() ? -1 : int(model->content.indexOf(line, from));
        if (at >= 0)
            ranges.append(TappableRange{at, int(line.size()), {}, line});
        from = (at >= 0 ? at : from) + int(line.size()) + 1;
    }
    showText(ranges);
}
