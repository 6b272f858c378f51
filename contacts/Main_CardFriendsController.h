#pragma once

#include "contacts/BaseTableCellDelegate.h"
#include "contacts/GroupListViewController.h"
#include "contacts/UserProfileViewControllerDelegate.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTableView>

class QStandardItemModel;

// The member's card friends ("通讯录"): the requests row with its badge, the groups row, then
// every buddy not blocked and the member's own row, grouped under the pinyin letter of the
// display name with a letter index. Search, profiles, adding, removing and blocking start
// here. The main tab bar keeps one and tells it of buddy and request changes.
class Main_CardFriendsController : public ViewController, public BaseTableCellDelegate, public UserProfileViewControllerDelegate {
    Q_OBJECT
public:
    // What a row of the table is; rows carry it under KindRole.
    enum RowKind { NewFriendsRow, GroupsRow, HeaderRow, BuddyRow };
    enum Role { KindRole = Qt::UserRole + 1, SectionRole, RowRole, UsernameRole };
    static constexpr int kRowHeight = 50;
    static constexpr int kHeaderHeight = SectionIndexBar::kHeaderHeight;

    explicit Main_CardFriendsController(QObject *parent = nullptr);
    ~Main_CardFriendsController() override;

    // Rebuilds the list from the service's buddies and blocked list and redraws it.
    void reloadDataSource();
    // The badge of untreated requests.
    void reloadApplyView();
    void reloadGroupView();

    // Files `usernames` under the letter of their display name's pinyin; refills sectionTitles.
    QList<QStringList> sortDataArray(const QStringList &usernames);

    const QStringList &contactsSource() const { return m_contactsSource; }
    const QStringList &sectionTitles() const { return m_sectionTitles; }
    const QList<QStringList> &dataSource() const { return m_dataSource; }
    // The titles the letter index lists: those of the non-empty groups.
    QStringList indexTitles() const;

    QTableView *tableView() const { return m_tableView; }
    QStandardItemModel *model() const { return m_model; }
    QLabel *unapplyCountLabel() const { return m_unapplyCountLabel; }
    EMSearchBar *searchBar() const { return m_searchBar; }
    EMSearchDisplayController *searchController() const { return m_searchController; }
    PullRefreshView *slimeView() const { return m_slimeView; }
    SwipeToDelete *swipeToDelete() const { return m_swipe; }
    SectionIndexBar *indexBar() const { return m_indexBar; }
    GroupListViewController *groupController() const { return m_groupController; }
    // The table row of a buddy; -1 when not shown.
    int rowOfUsername(const QString &username) const;
    // The table row of a letter's header; -1 when it has none.
    int rowOfSectionHeader(const QString &title) const;

    void cellImageViewLongPressAtIndexPath(const QModelIndex &indexPath) override;
    void callBackUserProfileViewControllerToChat() override;
    void addFriendAction();
    void backPage();
    // Scrolls to the section of the index title.
    void scrollToSectionTitle(const QString &title);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didClose() override;

private:
    void setUpSearch();
    void scheduleRedraw();
    void redraw();
    void ensureVisibleCells();
    QWidget *makeCell(int row);
    void rowTapped(const QModelIndex &index);
    void openChat(const QString &username, bool animated);
    void commitSwipeRemoval(const QString &username);
    void removeBuddy(const QString &username);
    void blockBuddy(const QString &username);
    void setBusy(bool busy);
    bool isSelf(const QString &username) const;
    void showPrompt(const char *messageKey);

    QStringList m_contactsSource;
    QStringList m_sectionTitles;
    QList<QStringList> m_dataSource;
    QStandardItemModel *m_model;
    QPointer<QTableView> m_tableView;
    QPointer<QLabel> m_unapplyCountLabel;
    QPointer<EMSearchBar> m_searchBar;
    QPointer<EMSearchDisplayController> m_searchController;
    QPointer<PullRefreshView> m_slimeView;
    QPointer<SwipeToDelete> m_swipe;
    QPointer<SectionIndexBar> m_indexBar;
    QPointer<GroupListViewController> m_groupController;
    std::shared_ptr<void> m_groupHold;
    QList<QPointer<BarButtonItem>> m_barItems;
    // The buddy whose profile was opened last.
    QString m_lastTapped;
    bool m_redrawScheduled = false;
    bool m_busy = false;
};
