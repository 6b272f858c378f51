#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>

class QStandardItemModel;
class QTableView;

// The member's groups, one row each by subject. A first form: the groups screens replace it.
class GroupListViewController : public ViewController {
    Q_OBJECT
public:
    explicit GroupListViewController(QObject *parent = nullptr);

    // Lists the groups the messaging service holds.
    void reloadDataSource();
    QStandardItemModel *model() const { return m_model; }

protected:
    void viewDidLoad() override;

private:
    QStandardItemModel *m_model;
    QPointer<QTableView> m_tableView;
};
