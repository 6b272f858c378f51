#pragma once

#include "platform/messaging/MessagingGroup.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

class EMSearchBar;
class EMSearchDisplayController;
class PullRefreshView;
class QStandardItemModel;
class QTableView;
class SubjectListFrame;

// The member's groups under two fixed rows that create a group or join a public one. Tapping a
// group opens its chat; the list is searched by subject, refreshed from the service by a
// pull, and follows the service's group events while it exists. The card-friends list keeps
// one and reloads it before showing it again.
class GroupListViewController : public ViewController {
    Q_OBJECT
public:
    // What a table row is; the model carries it under KindRole.
    enum RowKind { CreateRow, JoinRow, HeaderRow, GroupRow };
    enum Role { KindRole = Qt::UserRole + 10 };

    explicit GroupListViewController(QObject *parent = nullptr);

    // Rebuilds the list from the groups the service holds locally; no request.
    void reloadDataSource();
    const QList<MessagingGroup> &dataSource() const { return m_dataSource; }

    // The table (made with the view): two fixed rows, a header band, one row per group.
    QStandardItemModel *model() const;
    QTableView *tableView() const;
    EMSearchBar *searchBar() const;
    EMSearchDisplayController *searchController() const;
    PullRefreshView *slimeView() const;

    void createGroup();
    void showPublicGroupList();
    void backPage();

protected:
    void viewDidLoad() override;
    void didClose() override;

private:
    void scheduleRedraw();
    void redraw();
    void openGroupChat(const MessagingGroup &group);

    QList<MessagingGroup> m_dataSource;
    QStandardItemModel *m_emptyModel;
    QPointer<SubjectListFrame> m_frame;
    bool m_redrawScheduled = false;
};
