#pragma once

#include "chat/ChatViewControllerDelegate.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTableView>

class ChatListCell;
class ChatListModel;
class QLabel;

// The Messages tab: every conversation newest first under a search bar and the system-messages
// and customer-service buttons, with a light red row while the messaging connection is down.
// Rows open their chat; a leftward swipe deletes a conversation with its messages. Chat events
// reload the list only while it is on screen; the main tab bar's calls reach it at any time.
// Chats opened from a row ask it for names and avatars.
class ChatListViewController : public ViewController, public ChatViewControllerDelegate {
    Q_OBJECT
public:
    static constexpr int kSystemViewHeight = 120;
    static constexpr int kSectionHeaderHeight = 22;

    explicit ChatListViewController(QObject *parent = nullptr);
    ~ChatListViewController() override;

    // Reloads the conversations and redraws the list; a burst of calls redraws once.
    void refreshDataSource();
    // NO puts the network-state row above the list, YES removes it.
    void isConnect(bool connected);
    // Disconnected puts the network-state row above the list, any other state removes it.
    void networkChanged(ConnectionState state);

    // All of the service's conversations, newest latest message first; none counts as 0.
    QList<Conversation> loadDataSource() const;
    const QList<Conversation> &dataSource() const;
    // Drops conversations without any message, and every chatroom conversation.
    void removeEmptyConversationsFromDB();

    // The texts of a row.
    static QString lastMessageTimeByConversation(const Conversation &conversation);
    static qint64 unreadMessageCountByConversation(const Conversation &conversation);
    static QString subTitleMessageByConversation(const Conversation &conversation);
    // The name a conversation is searched by.
    static QString showName(const Conversation &conversation);

    void systemButtonClick();
    void customButtonClick();

    // No avatar of its own: the chat takes avatars from the profile cache.
    std::optional<QString> avatarWithChatter(const QString &chatter) override;
    // The user name itself; the profile cache names the member where it knows them.
    std::optional<QString> nickNameWithChatter(const QString &chatter) override;

    // Views, made with the screen's view.
    ChatListModel *model() const { return m_model; }
    QTableView *tableView() const { return m_tableView; }
    EMSearchBar *searchBar() const { return m_searchBar; }
    EMSearchDisplayController *searchController() const { return m_searchController; }
    PullRefreshView *slimeView() const { return m_slimeView; }
    SwipeToDelete *swipe() const { return m_swipe; }
    QWidget *networkStateView() const { return m_networkStateView; }
    QWidget *systemView() const { return m_systemView; }
    // The row showing `row`; nullptr while the row is off screen.
    ChatListCell *cellForRow(int row) const;
    bool showsNetworkStateRow() const { return m_networkStateRow; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct RowLook {
        QString name;
        QString placeholder;
    };

    void registerNotifications();
    void unregisterNotifications();
    void reload();
    void showNetworkStateRow(bool shown);
    // Gives the rows on screen their cells and fills them.
    void fillVisibleCells();
    void unhighlightRows();
    // `writeExt`: the list's own rows cache a group's subject in the conversation.
    RowLook lookOf(const Conversation &conversation, bool writeExt);
    void fillCell(ChatListCell *cell, const Conversation &conversation, int row, int width, bool writeExt);
    void openConversation(const Conversation &conversation, const QString &title, bool fromSearch);
    void deleteRow(int row);
    void search(const QString &text);
    void showResults(const QVariantList &results);
    std::optional<Conversation> conversationOf(const QString &chatter) const;

    ChatListModel *m_model;
    QPointer<QTableView> m_tableView;
    QPointer<QWidget> m_viewport;
    QPointer<EMSearchBar> m_searchBar;
    QPointer<EMSearchDisplayController> m_searchController;
    QPointer<PullRefreshView> m_slimeView;
    QPointer<SwipeToDelete> m_swipe;
    QPointer<QWidget> m_networkStateView;
    QPointer<QWidget> m_systemView;
    QList<QMetaObject::Connection> m_listening;
    bool m_networkStateRow = false;
    bool m_refreshScheduled = false;
};
