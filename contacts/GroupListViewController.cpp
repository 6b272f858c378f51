#include "contacts/GroupListViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TouchScrolling.h"

#include <QIcon>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

GroupListViewController::GroupListViewController(QObject *parent)
    : ViewController(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
}

void GroupListViewController::viewDidLoad()
{
    setTitle(Localization::text("title.group"));
    m_tableView = new QTableView(view());
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    TouchScrolling::makePlainList(m_tableView, 50);
    TouchScrolling::enable(m_tableView);
    m_tableView->setIconSize(QSize(34, 34));
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] {
        if (NavigationController *navigation = navigationController())
            navigation->popViewControllerAnimated(true);
    });
    navigationItem()->setLeftBarButtonItem(back);
    reloadDataSource();
}

void GroupListViewController::reloadDataSource()
{
    m_model->removeRows(0, m_model->rowCount());
    const QIcon icon(ImageLibrary::named(QStringLiteral("groupPrivateHeader")));
    for (const MessagingGroup &group : MessagingClient::shared()->groups()) {
        auto *item = new QStandardItem(icon, group.subject.isEmpty() ? group.groupId : group.subject);
        item->setEditable(false);
        m_model->appendRow(item);
    }
}
