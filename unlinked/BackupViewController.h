#pragma once

#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QPushButton>

#include "platform/ui/ProgressHUD.h"
struct Message;

// "聊天记录备份和恢复": the member's chats saved to a file of the account and read back. The
// indicator covers the screen while either runs and always ends, with a toast naming the file
// or what went wrong.
class BackupViewController : public ViewController {
    Q_OBJECT
public:
    // Messages stored per turn of the event loop while restoring.
    static constexpr int kRestoreBatch = 200;

    using ViewController::ViewController;

    void backupAction();
    void restoreAction();
    // Shown by the restore's indicator (0 to 1).
    void setProgress(double progress);

    ProgressHUD *hud() const { return m_hud; }
    QPushButton *backupButton() const { return m_backupButton; }
    QPushButton *restoreButton() const { return m_restoreButton; }

protected:
    void viewDidLoad() override;

private:
    ProgressHUD *showIndicator(const QString &caption, bool determinate);
    void finish(const QString &message);
    void restoreFrom(int next, const QList<Message> &messages, int added, const QString &fileName);

    QPointer<ProgressHUD> m_hud;
    QPointer<QPushButton> m_backupButton;
    QPointer<QPushButton> m_restoreButton;
};
