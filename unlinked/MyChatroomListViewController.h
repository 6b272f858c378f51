#pragma once

#include "unlinked/MyChatroom.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

class EMSearchBar;
class EMSearchDisplayController;
class PullRefreshView;
class QStandardItemModel;
class QTableView;
class SubjectListFrame;
class SwipeToDelete;

// The chatrooms the member joined on this device (remembered per messaging account under
// "OnceJoinedChatrooms_<user name>"), by name; the first row leads to every chatroom. A swipe
// forgets a room here only; a room the service took the member out of goes by itself.
class MyChatroomListViewController : public ViewController {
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
    QStandardItemModel *model() const;
    QTableView *tableView() const;
    EMSearchBar *searchBar() const;
    EMSearchDisplayController *searchController() const;
    PullRefreshView *slimeView() const;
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
    QStandardItemModel *m_emptyModel;
    QPointer<SubjectListFrame> m_frame;
    QPointer<SwipeToDelete> m_swipe;
};
