#pragma once

#include "core/SubjectListViewController.h"
#include "platform/messaging/MessagingChatroom.h"

#include <QList>

// Every chatroom the service offers, filtered by name as the member types; a room opens the
// chat screen in chatroom mode, which joins it.
class ChatroomListViewController : public SubjectListViewController {
    Q_OBJECT
public:
    explicit ChatroomListViewController(QObject *parent = nullptr);

    // Fetches all rooms again (view load and pull to refresh).
    void reloadDataSource();
    const QList<MessagingChatroom> &dataSource() const { return m_dataSource; }

    void backPage();

protected:
    void viewDidLoad() override;
    void didClose() override;

private:
    void redraw();
    void openRoom(const MessagingChatroom &room);

    QList<MessagingChatroom> m_dataSource;
};
