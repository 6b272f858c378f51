#pragma once

#include "core/SubjectListViewController.h"
#include "platform/messaging/MessagingGroup.h"

#include <QList>

// The member's groups under two fixed rows that create a group or join a public one. Tapping a
// group opens its chat; the list is searched by subject, refreshed from the service by a
// pull, and follows the service's group events while it exists. The card-friends list keeps
// one and reloads it before showing it again.
class GroupListViewController : public SubjectListViewController {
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
    bool m_redrawScheduled = false;
};
