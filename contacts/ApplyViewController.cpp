/*
 * Shows the pending requests held by InvitationManager as rows of ApplyFriendCell and sends the
 * member's accept or refuse to the messaging service. The manager owns the list; this controller
 * copies it into m_rows on each redraw and rebuilds the model, and any number of change signals
 * are folded into one queued redraw. A tap goes from the cell to a delegate method and then to
 * answer, which picks the service call by the request's style. The reply goes to answered, which
 * removes the request from the manager on success.
 */
#include "contacts/ApplyViewController.h"

#include "contacts/ApplyFriendCell.h"
#include "contacts/InvitationManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TouchScrolling.h"

#include <QIcon>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
bool isFriendRequest(const ApplyEntity &entity)
{
    return entity.style == ApplyEntity::FriendRequest;
}
} // namespace

ApplyViewController::ApplyViewController(QObject *parent)
    : ViewController(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
    // Connected for the controller's whole life, so once the view exists the list is refreshed
    // even while the screen is hidden.
    connect(InvitationManager::sharedInstance(), &InvitationManager::dataSourceChanged, this,
            &ApplyViewController::scheduleReload);
}

ApplyViewController *ApplyViewController::shareController()
{
    return SharedInstance<ApplyViewController>::holder().get();
}

const QList<ApplyEntity> &ApplyViewController::dataSource() const
{
    return InvitationManager::sharedInstance()->dataSource();
}

void ApplyViewController::addNewApply(const QVariantMap &info)
{
    // The member signed in now is recorded as the receiver of the new request.
    InvitationManager::sharedInstance()->addNewApply(info, MessagingClient::shared()->loginInfo().username);
}

void ApplyViewController::loadDataSourceFromLocalDB()
{
    InvitationManager::sharedInstance()->loadDataSourceFromLocalDB(MessagingClient::shared()->loginInfo().username);
}

void ApplyViewController::clear()
{
    InvitationManager::sharedInstance()->clear();
}

void ApplyViewController::viewDidLoad()
{
    setTitle(Localization::text("title.apply"));
    m_tableView = new QTableView(view());
    m_tableView->setObjectName(QStringLiteral("ApplyTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    TouchScrolling::makePlainList(m_tableView, 0);
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);

    m_backItem = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    m_backItem->setAction(this, [this] { back(); });
    navigationItem()->setLeftBarButtonItem(m_backItem);

    // If loading signals a change, the redraw it schedules is skipped, because reloadData right
    // after clears the flag.
    loadDataSourceFromLocalDB();
    reloadData();
}

void ApplyViewController::back()
{
    // Posted before leaving so that the pending count shown elsewhere can be recomputed.
    NotificationCenter::defaultCenter()->postNotification(QStringLiteral("setupUntreatedApplyCount"));
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ApplyViewController::applyCellAddFriendAtIndexPath(const QModelIndex &indexPath)
{
    answer(indexPath, Answer::Accept);
}

void ApplyViewController::applyCellRefuseFriendAtIndexPath(const QModelIndex &indexPath)
{
    answer(indexPath, Answer::Refuse);
}

void ApplyViewController::answer(const QModelIndex &indexPath, Answer answer)
{
    // The index must come from this model and fall inside the snapshot on screen, so a cell of an
    // older model, or a row beyond the list, is ignored.
    if (!indexPath.isValid() || indexPath.model() != m_model || indexPath.row() >= m_rows.size())
        return;
    // Copied, because a redraw can replace the snapshot before the reply arrives.
    const ApplyEntity entity = m_rows.at(indexPath.row());
    showHudInView(view(), Localization::text("sendingApply"));

    const bool accept = answer == Answer::Accept;
    // The answer also comes when the screen was closed meanwhile: the request must still leave.
    const auto done = [this, entity, answer, keep = hold()](const MessagingStatus &error) {
        answered(entity, answer, error);
    };
    MessagingClient *client = MessagingClient::shared();
    // Friend requests and join applications are sent whether accepted or refused; a group
    // invitation goes to the service only when it is refused.
    if (entity.style == ApplyEntity::FriendRequest) {
        client->answerBuddyRequest(entity.applicantUsername, accept, this, done);
    } else if (entity.style == ApplyEntity::JoinApplication) {
        client->answerJoinApplication(entity.groupId, entity.applicantUsername, accept, QString(), this, done);
    } else if (entity.style == ApplyEntity::GroupInvitation && !accept) {
        client->declineGroupInvitation(entity.groupId, entity.applicantUsername, QString(), this, done);
    } else {
        // The service joined the group when the invitation came; there is nothing to send.
        answered(entity, answer, {});
        return;
    }
    // Waiting blocks the whole screen, the way back included.
    if (m_backItem)
        m_backItem->setEnabled(false);
}

void ApplyViewController::answered(const ApplyEntity &entity, Answer answer, const MessagingStatus &error)
{
    hideHud();
    // Also reached directly for an accepted group invitation, where the HUD and the back button
    // are reset the same way.
    if (m_backItem)
        m_backItem->setEnabled(true);
    // A request the service no longer knows (withdrawn, or answered elsewhere) cannot be refused
    // any more; kept, it could never leave the list.
    const bool gone = error && error->code == MessagingErrorCode::NotFound && answer == Answer::Refuse;
    if (error && !gone) {
        showHint(Localization::text(answer == Answer::Accept ? "acceptFail" : "rejectFail"));
        return;
    }
    // Out of the list of whoever received it, the member signed in then.
    InvitationManager::sharedInstance()->removeApply(entity, entity.receiverUsername);
}

void ApplyViewController::scheduleReload()
{
    // Many change signals in one pass of the event loop cost a single redraw.
    if (m_reloadScheduled)
        return;
    m_reloadScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // If reloadData has already run directly, it cleared the flag, and this call is
            // skipped.
            if (m_reloadScheduled)
                reloadData();
        },
        Qt::QueuedConnection);
}

void ApplyViewController::reloadData()
{
    m_reloadScheduled = false;
    // Before viewDidLoad there is no table; the flag is still cleared so that a later change can
    // schedule again.
    if (!m_tableView)
        return;
    // A copy of the manager's list, so the row numbers given to the cells keep pointing into the
    // same list until the next redraw.
    m_rows = dataSource();
    // One removal and one insertion per redraw, however many rows.
    if (m_model->rowCount() > 0)
        m_model->removeRows(0, m_model->rowCount());
    if (!m_rows.isEmpty())
        m_model->insertRows(0, int(m_rows.size()));
    for (int row = 0; row < m_rows.size(); ++row) {
        const ApplyEntity &entity = m_rows.at(row);
        const QString title =
            isFriendRequest(entity) ? entity.applicantUsername : Localization::text("title.groupApply");
        auto *item = new QStandardItem(title);
        item->setEditable(false);
        m_model->setItem(row, item);
        // The cell gets the item's index and keeps it as a persistent index for the delegate
        // callbacks.
        const QModelIndex index = item->index();
        auto *cell = new ApplyFriendCell;
        cell->setIndexPath(index);
        cell->setDelegate(this);
        cell->titleLabel()->setText(title);
        cell->headerImageView()->setPixmap(ImageLibrary::named(
            isFriendRequest(entity) ? QStringLiteral("chatListCellHead") : QStringLiteral("groupPrivateHeader")));
        cell->contentLabel()->setText(entity.reason);
        // The height follows the message, so the cell's layout has room for the wrapped text.
        m_tableView->setRowHeight(row, ApplyFriendCell::heightWithContent(entity.reason));
        m_tableView->setIndexWidget(index, cell);
    }
}
