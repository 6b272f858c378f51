#pragma once

#include "contacts/GroupListViewController.h"
#include "core/BaseTableCellDelegate.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/VisibleRowWidgets.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTableView>

class QStandardItemModel;

// The member's buddies as a contacts screen shows them: fixed rows on top (requests with
// their badge, groups, chatrooms, robots), then every buddy not blocked and the member's own
// row, grouped under the pinyin letter of the display name with a letter index. Search, pull
// to refresh, swipe-to-remove and a sheet on a long press come with it; what a buddy row and
// the sheet do is the screen's own.
class BuddyListController : public ViewController, public BaseTableCellDelegate {
    Q_OBJECT
public:
    // What a row of the table is; rows carry it under KindRole.
    enum RowKind { NewFriendsRow, GroupsRow, ChatroomsRow, RobotsRow, HeaderRow, BuddyRow };
    enum Role { KindRole = Qt::UserRole + 1, SectionRole, RowRole, UsernameRole };
    static constexpr int kRowHeight = 50;
    static constexpr int kHeaderHeight = SectionIndexBar::kHeaderHeight;

    ~BuddyListController() override;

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

    // A long press on a buddy other than the member opens the screen's sheet.
    void cellImageViewLongPressAtIndexPath(const QModelIndex &indexPath) override;
    void addFriendAction();
    // Scrolls to the section of the index title.
    void scrollToSectionTitle(const QString &title);

protected:
    // `fixedRows`: the kinds of the rows above the buddies, in order.
    explicit BuddyListController(const QList<RowKind> &fixedRows, QObject *parent = nullptr);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didClose() override;

    // A tap on a buddy's row.
    virtual void buddyTapped(const QString &username) = 0;
    // The sheet of a long press on `username`, the member's own row left out.
    virtual void showSheet(const QString &username) = 0;

    void openChat(const QString &username, bool animated);
    // Blocks `username` under the waiting indicator; `doneHint`, when not empty, is shown after.
    void blockBuddy(const QString &username, const QString &doneHint);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    bool isSelf(const QString &username) const;
    void showPrompt(const char *messageKey);

    // Bar buttons that wait while the screen is busy.
    QList<QPointer<BarButtonItem>> m_barItems;

private:
    void setUpSearch();
    void scheduleRedraw();
    void redraw();
    QWidget *makeCell(int row);
    void rowTapped(const QModelIndex &index);
    void commitSwipeRemoval(const QString &username);

    QList<RowKind> m_fixedRows;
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
    QPointer<VisibleRowWidgets> m_rows;
    QPointer<GroupListViewController> m_groupController;
    std::shared_ptr<void> m_groupHold;
    bool m_redrawScheduled = false;
    bool m_busy = false;
};
