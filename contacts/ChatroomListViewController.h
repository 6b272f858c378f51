#pragma once

#include "platform/messaging/MessagingChatroom.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

class EMSearchBar;
class EMSearchDisplayController;
class PullRefreshView;
class QStandardItemModel;
class QTableView;
class SubjectListFrame;

// Every chatroom the service offers, filtered by name as the member types; a room opens the
// chat screen in chatroom mode, which joins it.
class ChatroomListViewController : public ViewController {
    Q_OBJECT
public:
    explicit ChatroomListViewController(QObject *parent = nullptr);

    // Fetches all rooms again (view load and pull to refresh).
    void reloadDataSource();
    const QList<MessagingChatroom> &dataSource() const { return m_dataSource; }

    QStandardItemModel *model() const;
    QTableView *tableView() const;
    EMSearchBar *searchBar() const;
    EMSearchDisplayController *searchController() const;
    PullRefreshView *slimeView() const;

    void backPage();

protected:
    void viewDidLoad() override;
    void didClose() override;

private:
    void redraw();
    void openRoom(const MessagingChatroom &room);

    QList<MessagingChatroom> m_dataSource;
    QStandardItemModel *m_emptyModel;
    QPointer<SubjectListFrame> m_frame;
};
