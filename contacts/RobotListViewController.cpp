/*
 * Shows the robots from the messaging service in a one-column table, each row with the same avatar
 * and a nickname, or the username when the nickname is empty. reloadDataSource runs when the view
 * loads and on every pull. A successful reply replaces m_dataSource and the model together and is
 * handed to RobotManager. A failed reply falls back to the robots the client already holds. A tap
 * opens a chat with that robot through ScreenDirectory.
 */
#include "contacts/RobotListViewController.h"

#include "core/RobotManager.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/TouchScrolling.h"

#include <QIcon>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Row height for the plain list. The 40×40 icons fit inside it.
constexpr int kRobotRowHeight = 50;
} // namespace

RobotListViewController::RobotListViewController(QObject *parent)
    : ViewController(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
}

void RobotListViewController::viewDidLoad()
{
    setTitle(Localization::text("title.robotlist"));
    m_tableView = new QTableView(view());
    m_tableView->setObjectName(QStringLiteral("RobotTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: white; }"));
    TouchScrolling::makePlainList(m_tableView, kRobotRowHeight);
    m_tableView->setIconSize(QSize(40, 40));
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);

    connect(m_tableView, &QTableView::clicked, this, [this](const QModelIndex &index) { openRobot(index.row()); });
    // slimeView() creates the pull control on first use, hanging it on m_tableView. The control is
    // closed right away, and the loading indicator covers the wait.
    connect(slimeView(), &PullRefreshView::refreshRequested, this, [this] {
        reloadDataSource();
        m_slimeView->endRefresh();
    });

    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);

    reloadDataSource();
}

PullRefreshView *RobotListViewController::slimeView()
{
    view(); // the list it hangs on comes with the view
    if (!m_slimeView)
        m_slimeView = new PullRefreshView(m_tableView);
    return m_slimeView;
}

void RobotListViewController::reloadDataSource()
{
    // Any indicator still up from an earlier request is removed first, so only one is shown.
    hideHud();
    showHudInView(view(), Localization::text("loadData"));
    MessagingClient::shared()->fetchRobots(this, [this](const MessagingResult<QList<MessagingRobot>> &result) {
        hideHud();
        if (result.ok()) {
            showRobots(result.value);
            // Only robots fresh from the service are handed to RobotManager. The local fallback is
            // not.
            RobotManager::sharedInstance()->addRobotsToMemory(result.value);
            return;
        }
        // No message: what the service holds is shown instead, when it holds anything.
        const QList<MessagingRobot> local = MessagingClient::shared()->robots();
        // If the client holds no robots either, the table keeps whatever it showed before.
        if (!local.isEmpty())
            showRobots(local);
    });
}

void RobotListViewController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void RobotListViewController::openRobot(int row)
{
    NavigationController *navigation = navigationController();
    // m_dataSource and the model rows are always replaced together in showRobots, so the row index
    // is valid for both.
    if (row < 0 || row >= m_dataSource.size() || !navigation)
        return;
    const MessagingRobot &robot = m_dataSource.at(row);
    ScreenDirectory::push(navigation,
                          Screen::ChatWith{robot.username, ChatType::Single,
                                           robot.nickname.isEmpty() ? robot.username : robot.nickname});
}

void RobotListViewController::showRobots(const QList<MessagingRobot> &robots)
{
    m_dataSource = robots;
    // Old rows are removed first. An empty list leaves the table empty.
    if (m_model->rowCount() > 0)
        m_model->removeRows(0, m_model->rowCount());
    if (robots.isEmpty())
        return;
    // All rows are inserted at once, then each is filled. They share a single avatar icon.
    m_model->insertRows(0, int(robots.size()));
    const QIcon avatar(ImageLibrary::named(QStringLiteral("chatListCellHead")));
    for (int row = 0; row < robots.size(); ++row) {
        const MessagingRobot &robot = robots.at(row);
        auto *item = new QStandardItem(avatar, robot.nickname.isEmpty() ? robot.username : robot.nickname);
        item->setEditable(false);
        m_model->setItem(row, item);
    }
}
