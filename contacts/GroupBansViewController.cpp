/*
 * Shows a group's blacklist from a copy of the group. The copy is replaced with the service's
 * answer after the first fetch and after each unban, and the grid is then redrawn from it. Editing
 * lives in m_isEditing and is pushed to every tile except the member's own. A long press on a tile
 * turns it on; a release on the root view or a tap on an avatar turns it off. The first unban
 * attempt sets m_isUpdate, which makes back post "GroupBansChanged" before leaving.
 */
#include "contacts/GroupBansViewController.h"

#include "contacts/ContactView.h"
#include "contacts/OccupantGridView.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QEvent>
#include <QIcon>
#include <QMouseEvent>

GroupBansViewController::GroupBansViewController(const MessagingGroup &group, QObject *parent)
    : ViewController(parent)
    , m_group(group)
{
}

void GroupBansViewController::viewDidLoad()
{
    setTitle(Localization::text("title.groupBlackList"));
    auto *backItem = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    backItem->setAction(this, [this] { back(); });
    navigationItem()->setLeftBarButtonItem(backItem);

    QWidget *root = view();
    root->setObjectName(QStringLiteral("GroupBans"));
    root->setStyleSheet(QStringLiteral("#GroupBans { background: white; }"));
    // Taps anywhere reach this filter after the widgets under them had their turn.
    root->installEventFilter(this);
    m_scrollView = new OccupantGridView(root);
    // A long press only turns editing on; a long press while already editing leaves it as it is.
    m_scrollView->setLongPressHandler([this](ContactView *) {
        if (!m_isEditing)
            setEditing(true);
    });
    // Empty until the service has answered: a failed fetch shows no one.
    m_scrollView->fitWidth(root->width());
    m_scrollView->reload({});
    fetchGroupBans();
}

bool GroupBansViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Only the root view's events are acted on, and every event is then passed on to the base
    // filter, so nothing is swallowed here.
    if (isViewLoaded() && watched == view()) {
        if (event->type() == QEvent::MouseButtonRelease && m_isEditing)
            setEditing(false);
        else if (event->type() == QEvent::Resize)
            m_scrollView->fitWidth(view()->width());
    }
    return ViewController::eventFilter(watched, event);
}

void GroupBansViewController::callBackContactViewDelegateClick(const QString &)
{
    // A tap on an avatar is a tap like any other: it ends editing, nothing more.
    if (m_isEditing)
        setEditing(false);
}

void GroupBansViewController::setEditing(bool editing)
{
    m_isEditing = editing;
    for (ContactView *tile : m_scrollView->tiles())
        tile->setEditing(editing && !isOwnName(tile->remark()));
}

bool GroupBansViewController::isOwnName(const QString &username) const
{
    return username == MessagingClient::shared()->loginInfo().username;
}

void GroupBansViewController::refreshScrollView()
{
    // The per-tile setup reapplies the current editing state, so a redraw while editing keeps the
    // badges on the new tiles.
    m_scrollView->reload(m_group.bans, [this](ContactView *tile) {
        tile->setContactViewDelegate(this);
        tile->setEditing(m_isEditing && !isOwnName(tile->remark()));
        const QString username = tile->remark();
        // The position argument is ignored; the captured name decides who is unblocked.
        tile->setDeleteContact([this, username](int) { unban(username); });
    });
}

void GroupBansViewController::fetchGroupBans()
{
    showHudInView(view(), Localization::text("group.ban.fetching"));
    MessagingClient::shared()->fetchGroupBans(m_group.groupId, this, [this](const MessagingResult<MessagingGroup> &result) {
        hideHud();
        // On failure the grid keeps what it showed before, which is empty after a failed first
        // fetch.
        if (!result.ok()) {
            showHint(Format::string(Localization::text("group.ban.fetchFail"), result.error->description));
            return;
        }
        // The whole copy is replaced, so later unbans and redraws work from the service's latest
        // list.
        m_group = result.value;
        refreshScrollView();
    });
}

// By name, not position: the grid may have been redrawn since the badge was drawn.
void GroupBansViewController::unban(const QString &username)
{
    // Set before the request is sent, so even a failed unban makes back post the notification.
    m_isUpdate = true;
    showHudInView(view(), Localization::text("group.ban.removing"));
    // One user per request, with an empty reason.
    MessagingClient::shared()->changeOccupants(m_group.groupId, MessagingClient::OccupantChange::Unban, {username},
                                               QString(), this, [this](const MessagingResult<MessagingGroup> &result) {
                                                   hideHud();
                                                   if (!result.ok()) {
                                                       // The error shows as the service gives it, with no
                                                       // localized prefix, unlike a failed fetch.
                                                       showHint(result.error->description);
                                                       return;
                                                   }
                                                   m_group = result.value;
                                                   refreshScrollView();
                                               });
}

void GroupBansViewController::back()
{
    // Posted before the pop, while this screen is still on the stack.
    if (m_isUpdate)
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("GroupBansChanged"));
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
