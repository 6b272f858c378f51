#pragma once

#include "platform/ui/PullRefreshView.h"
#include "platform/messaging/MessagingRobot.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QTableView>

class QStandardItemModel;

// The robots the messaging service offers, one row each, refreshed when the view loads and on
// a pull. The host pushes it.
class RobotListViewController : public ViewController {
    Q_OBJECT
public:
    explicit RobotListViewController(QObject *parent = nullptr);

    const QList<MessagingRobot> &dataSource() const { return m_dataSource; }
    QTableView *tableView() const { return m_tableView; }
    // What the table shows (one column, one row per robot).
    QStandardItemModel *model() const { return m_model; }
    // The pull-to-refresh control, made on first use (the view loads first).
    PullRefreshView *slimeView();

    // Asks the service for its robots; with no answer, the robots it holds are shown.
    void reloadDataSource();
    void backPage();
    // Opens the robot's chat, titled with its nickname (its name when it has none).
    void openRobot(int row);

protected:
    void viewDidLoad() override;

private:
    void showRobots(const QList<MessagingRobot> &robots);

    QList<MessagingRobot> m_dataSource;
    QStandardItemModel *m_model;
    QPointer<QTableView> m_tableView;
    QPointer<PullRefreshView> m_slimeView;
};
