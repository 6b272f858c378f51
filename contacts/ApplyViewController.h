#pragma once

#include "contacts/ApplyEntity.h"
#include "contacts/ApplyFriendCellDelegate.h"
#include "platform/messaging/MessagingError.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QTableView>
#include <QVariantMap>

class QStandardItemModel;

// The pending friend requests, group invitations and join applications, one row each, with
// accept and refuse buttons. The list itself is InvitationManager's; this screen shows it,
// and answers a request through the messaging service before it takes it off the list.
class ApplyViewController : public ViewController, public ApplyFriendCellDelegate {
    Q_OBJECT
public:
    explicit ApplyViewController(QObject *parent = nullptr);

    // The app's one requests screen. Made anew when a closed one is gone: the list lives on
    // in InvitationManager.
    static ApplyViewController *shareController();

    // The list, newest arrivals first, for the messaging service's signed-in member.
    const QList<ApplyEntity> &dataSource() const;
    void addNewApply(const QVariantMap &info);
    void loadDataSourceFromLocalDB();
    void clear();

    // Asks the main tab bar to recount the badge, then closes the screen.
    void back();

    QTableView *tableView() const { return m_tableView; }
    // What the table shows (one column, one row per request).
    QStandardItemModel *model() const { return m_model; }

    void applyCellAddFriendAtIndexPath(const QModelIndex &indexPath) override;
    void applyCellRefuseFriendAtIndexPath(const QModelIndex &indexPath) override;

protected:
    void viewDidLoad() override;

private:
    enum class Answer { Accept, Refuse };

    // Sends the answer, or with no service call for the request's kind, takes it off at once.
    void answer(const QModelIndex &indexPath, Answer answer);
    void answered(const ApplyEntity &entity, Answer answer, const MessagingStatus &error);
    // Bursts of list changes make one redraw.
    void scheduleReload();
    void reloadData();

    QPointer<QTableView> m_tableView;
    QStandardItemModel *m_model;
    QPointer<BarButtonItem> m_backItem;
    // The requests as the table shows them; rows are read from here, never from the live list.
    QList<ApplyEntity> m_rows;
    bool m_reloadScheduled = false;
};
