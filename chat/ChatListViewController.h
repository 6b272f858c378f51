#pragma once

#include "platform/messaging/MessagingClient.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

class QLabel;

// The Messages tab. Placeholder until the chat screens are built: it keeps what the main tab
// bar asks of it (list refreshes, the network-state row) so the asks can be seen.
class ChatListViewController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    // Reloads the conversation list.
    void refreshDataSource();
    // NO puts the network-state row above the list, YES removes it.
    void isConnect(bool connected);
    // Disconnected puts the network-state row above the list, any other state removes it.
    void networkChanged(ConnectionState state);

    int refreshCount() const { return m_refreshCount; }
    bool showsNetworkStateRow() const { return m_networkStateRow; }

protected:
    void viewDidLoad() override;

private:
    void showNetworkStateRow(bool shown);

    int m_refreshCount = 0;
    bool m_networkStateRow = false;
    QPointer<QLabel> m_networkState;
};
