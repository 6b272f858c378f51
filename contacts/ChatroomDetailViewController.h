#pragma once

#include "platform/messaging/MessagingChatroom.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QStringList>

#include "contacts/GridDetailTable.h"
class OccupantGridView;
class QStandardItemModel;

// One chatroom: its occupants as a grid of avatars, its id, description and size. Fetched once
// when shown; a failed fetch leaves the room as only its id.
class ChatroomDetailViewController : public ViewController {
    Q_OBJECT
public:
    explicit ChatroomDetailViewController(const QString &chatroomId, QObject *parent = nullptr);

    const MessagingChatroom &chatroom() const { return m_chatroom; }
    const QStringList &occupants() const { return m_occupants; }
    const QStringList &dataSource() const { return m_dataSource; }
    OccupantGridView *scrollView() const;
    QStandardItemModel *model() const;
    GridDetailTable *tableView() const { return m_table; }

    void fetchChatroomInfo();
    void reloadDataSource();
    void backPage();

protected:
    void viewDidLoad() override;

private:
    void refreshScrollView();

    MessagingChatroom m_chatroom;
    QStringList m_occupants;
    QStringList m_dataSource;
    QPointer<GridDetailTable> m_table;
};
