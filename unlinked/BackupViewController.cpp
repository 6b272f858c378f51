/*
 * Offers backup and restore of the signed-in account's chats through a single backup file for that
 * account. A backup gathers every conversation and its messages on the UI thread, then writes the
 * file on a worker thread. A restore reads the file on a worker thread, checks that it belongs to
 * the account, opens its conversations, and then stores the messages in batches across turns of
 * the event loop. Both actions go through showIndicator at the start and finish at the end. Those
 * two share m_hud, so a new action replaces any indicator still shown.
 */
#include "unlinked/BackupViewController.h"

#include "core/FormStyle.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextLayout.h"
#include "unlinked/ChatBackupFile.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <limits>

namespace {
// Page size for messagesBefore; a page shorter than this means no older messages remain.
constexpr int kPageSize = 500;

// Every conversation of the signed-in member with all its messages, oldest first.
ChatBackupFile::Content currentChats()
{
    MessagingClient *client = MessagingClient::shared();
    ChatBackupFile::Content content;
    content.account = client->loginInfo().username;
    for (const Conversation &conversation : client->conversations()) {
        content.conversations.append(conversation);
        // The largest timestamp makes the first page the newest kPageSize messages of the
        // conversation.
        QList<Message> older = client->messagesBefore(conversation.conversationId, std::numeric_limits<qint64>::max(), kPageSize);
        QList<Message> all;
        while (!older.isEmpty()) {
            // Each older page goes in front, so the list stays oldest first. For example, 1120
            // messages come back as pages of 500, 500 and 120, and the short third page ends the
            // loop. With exactly 1000 messages, a third call returns an empty page instead.
            all = older + all;
            if (older.size() < kPageSize)
                break;
            // The oldest message of the last page, its timestamp and id, is the cursor for the
            // next page.
            older = client->messagesBefore(conversation.conversationId, older.first().timestamp, kPageSize, older.first().messageId);
        }
        content.messages += all;
    }
    return content;
}
} // namespace

void BackupViewController::viewDidLoad()
{
    setTitle(QStringLiteral("聊天记录备份和恢复"));
    FormStyle::setBackground(view(), Qt::white);
    auto *note = new PlainLabel(QStringLiteral("你可以将聊天记录备份到云端，当你在另一台手机登录时，可以登录并下载。聊天记录将在云端存储7天，过期清除。"),
                            view());
    note->setObjectName(QStringLiteral("noteLabel"));
    note->setWordWrap(true);
    note->setFont(TextLayout::systemFont(15));
    note->setStyleSheet(QStringLiteral("color: gray; background: transparent;"));
    note->setFixedHeight(150);
    // Each button calls the given member function when clicked and takes no keyboard focus.
    const auto makeButton = [this](const QString &title, void (BackupViewController::*action)()) {
        auto *button = new QPushButton(title, view());
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedHeight(50);
        button->setStyleSheet(QStringLiteral("QPushButton { background: black; color: white; border: none; }"));
        connect(button, &QPushButton::clicked, this, action);
        return button;
    };
    m_backupButton = makeButton(QStringLiteral("开始备份"), &BackupViewController::backupAction);
    m_restoreButton = makeButton(QStringLiteral("开始恢复"), &BackupViewController::restoreAction);
    // The note 50 below the top, the two buttons side by side 50 below it, 20 apart and from
    // the edges.
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(20, 50, 20, 0);
    column->setSpacing(50);
    column->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    // Equal stretch factors make the two buttons share the width evenly.
    buttons->addWidget(m_backupButton, 1);
    buttons->addWidget(m_restoreButton, 1);
    column->addLayout(buttons);
    // The trailing stretch keeps the note and buttons at the top when the view is taller.
    column->addStretch(1);
}

ProgressHUD *BackupViewController::showIndicator(const QString &caption, bool determinate)
{
    // An indicator still shown from an earlier action is removed. m_hud is a QPointer, so it reads
    // null once that indicator has been deleted.
    if (m_hud)
        m_hud->deleteLater();
    m_hud = new ProgressHUD(view());
    m_hud->setMode(determinate ? ProgressHUD::Mode::Determinate : ProgressHUD::Mode::Indeterminate);
    m_hud->setLabelText(caption);
    m_hud->setRemoveFromSuperViewOnHide(true);
    m_hud->showAnimated(true);
    return m_hud;
}

void BackupViewController::setProgress(double progress)
{
    // Does nothing when no indicator exists, for example after it was hidden and removed.
    if (m_hud)
        m_hud->setProgress(progress);
}

void BackupViewController::finish(const QString &message)
{
    // The hint is shown even when there is no indicator left to hide.
    if (m_hud)
        m_hud->hideAnimated(true);
    showHint(message);
}

void BackupViewController::backupAction()
{
    // The gathering below runs synchronously on the UI thread, so the indicator is set up before
    // it.
    showIndicator(QStringLiteral("加载数据"), false);
    const ChatBackupFile::Content content = currentChats();
    // An empty username means nobody is signed in, so nothing is written.
    if (content.account.isEmpty()) {
        finish(QStringLiteral("备份失败：未登录"));
        return;
    }
    const QString path = ChatBackupFile::pathForAccount(content.account);
    // Written off the UI thread; the answer is taken only while the screen lives.
    auto *watcher = new QFutureWatcher<QString>(this);
    // The message count is captured here, so the reply needs nothing but the path and the count.
    // The reply is connected with this as context and is dropped if the screen is destroyed first.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path, count = content.messages.size()] {
        watcher->deleteLater();
        const QString error = watcher->result();
        finish(error.isEmpty() ? QStringLiteral("已备份%1条消息到 %2").arg(count).arg(path)
                               : QStringLiteral("备份失败：%1").arg(error));
    });
    // The content is captured by value into the worker lambda, which returns the write error or an
    // empty string.
    watcher->setFuture(QtConcurrent::run([path, content] { return ChatBackupFile::write(path, content); }));
}

void BackupViewController::restoreAction()
{
    showIndicator(QStringLiteral("恢复备份"), true);
    // A restore uses a determinate ring starting at 0, which restoreFrom advances per batch.
    setProgress(0);
    const QString account = MessagingClient::shared()->loginInfo().username;
    if (account.isEmpty()) {
        finish(QStringLiteral("恢复失败：未登录"));
        return;
    }
    const QString path = ChatBackupFile::pathForAccount(account);
    auto *watcher = new QFutureWatcher<ChatBackupFile::Reading>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, account, path] {
        watcher->deleteLater();
        const ChatBackupFile::Reading reading = watcher->result();
        const QString fileName = QFileInfo(path).fileName();
        if (!reading.error.isEmpty()) {
            finish(QStringLiteral("恢复失败：%1（%2）").arg(reading.error, fileName));
            return;
        }
        // Another account's chats never go into this one's store.
        if (reading.content.account != account || MessagingClient::shared()->loginInfo().username != account) {
            finish(QStringLiteral("恢复失败：备份不属于当前账号（%1）").arg(fileName));
            return;
        }
        // Conversations are opened before any of their messages are inserted.
        for (const Conversation &conversation : reading.content.conversations)
            MessagingClient::shared()->openConversation(conversation.conversationId, conversation.type);
        restoreFrom(0, reading.content.messages, 0, fileName);
    });
    watcher->setFuture(QtConcurrent::run([path] { return ChatBackupFile::read(path); }));
}

// A batch per turn, so the ring moves and the screen stays responsive; messages already in
// the store are left as they are.
void BackupViewController::restoreFrom(int next, const QList<Message> &messages, int added, const QString &fileName)
{
    MessagingClient *client = MessagingClient::shared();
    // With 450 messages and a batch of 200, the turns cover 0–199 (progress 0.44), 200–399 (0.89)
    // and 400–449 (1.0), then finish. An empty list gives end 0, progress 1.0 and an immediate
    // finish with 0 added.
    const int end = std::min(int(messages.size()), next + kRestoreBatch);
    for (int i = next; i < end; ++i) {
        const Message &message = messages.at(i);
        // A message whose id is already in the store is skipped and not counted in added.
        if (client->message(message.messageId))
            continue;
        client->insertMessage(message);
        ++added;
    }
    setProgress(messages.isEmpty() ? 1.0 : double(end) / double(messages.size()));
    if (end >= messages.size()) {
        finish(QStringLiteral("已从 %1 恢复%2条消息").arg(fileName).arg(added));
        return;
    }
    // Queued, so pending events such as repaints run between batches. The list is captured by
    // value, and the call is dropped if the screen is destroyed.
    QMetaObject::invokeMethod(
        this, [this, end, messages, added, fileName] { restoreFrom(end, messages, added, fileName); }, Qt::QueuedConnection);
}
