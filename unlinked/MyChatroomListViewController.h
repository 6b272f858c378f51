#pragma once

#include "core/SubjectListViewController.h"
#include "unlinked/MyChatroom.h"

#include <QList>
#include <QPointer>

class SwipeToDelete;

// The chatrooms the member joined on this device (remembered per messaging account under
// "OnceJoinedChatrooms_<user name>"), by name; the first row leads to every chatroom. A swipe
// forgets a room here only; a room the service took the member out of goes by itself.
class MyChatroomListViewController : public SubjectListViewController {
    Q_OBJECT
public:
    // The rows before the rooms: the chatroom list, then the rooms' grey header.
    enum Row { ChatroomListRow = 0, HeaderRow = 1, FirstRoomRow = 2 };

    explicit MyChatroomListViewController(QObject *parent = nullptr);

    // The key the current account's rooms are kept under; empty when nobody is signed in.
    static QString storeKey();

    // Rebuilds the rooms from the store (on load and whenever the screen is about to show).
    void reloadDataSource();
    void showChatroomList();
    // Drops the room from the screen and the store; the member stays in it on the service.
    void forgetChatroom(const QString &chatroomId);
    void backPage();

    const QList<MyChatroom> &dataSource() const { return m_dataSource; }
    SwipeToDelete *swipeToDelete() const { return m_swipe; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didClose() override;

private:
    void redraw();
    void openRoom(const MyChatroom &room);
    static void removeStored(const QString &chatroomId);

    QList<MyChatroom> m_dataSource;
    QPointer<SwipeToDelete> m_swipe;
};
