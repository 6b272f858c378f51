/*
 * Shows the member's groups in a SubjectListFrame: three fixed rows, then one row per group held
 * in m_dataSource. The list is refilled from the client's local groups on load and on group
 * events, or from fetchMyGroups when the user pulls. Each refill goes through scheduleRedraw,
 * which queues a single redraw per burst of events. A tap is dispatched by the row's value: a
 * group opens its chat, while the Create and Join rows push their screens. Search runs over the
 * same list, by subject.
 */
#include "contacts/GroupListViewController.h"

#include "contacts/CreateGroupViewController.h"
#include "contacts/PublicGroupListViewController.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/SubjectListFrame.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PullRefreshView.h"

#include <QIcon>
#include <QStandardItemModel>

#include <algorithm>

GroupListViewController::GroupListViewController(QObject *parent)
    : SubjectListViewController(parent)
{
}

void GroupListViewController::viewDidLoad()
{
    setTitle(Localization::text("title.group"));
    MessagingClient *client = MessagingClient::shared();
    // Only successful group updates reload the list; failed ones are ignored.
    connect(client, &MessagingClient::groupUpdated, this, [this](const MessagingGroup &, const MessagingStatus &error) {
        if (!error)
            reloadDataSource();
    });
    connect(client, &MessagingClient::groupListChanged, this, [this] { reloadDataSource(); });

    makeFrame(QStringLiteral("GroupTable"));
    connect(frame(), &SubjectListFrame::rowTapped, this, [this](int, const QVariant &value) {
        // Group rows carry a MessagingGroup and the fixed rows carry their RowKind. The header
        // row's value, HeaderRow, matches neither test, so tapping it does nothing.
        if (value.metaType() == QMetaType::fromType<MessagingGroup>())
            openGroupChat(value.value<MessagingGroup>());
        else if (value.toInt() == CreateRow)
            createGroup();
        else if (value.toInt() == JoinRow)
            showPublicGroupList();
    });
    connect(frame(), &SubjectListFrame::resultTapped, this,
            [this](const QVariant &value) { openGroupChat(value.value<MessagingGroup>()); });
    // The search takes a fresh snapshot of the held groups each time it runs, so it matches what
    // the list holds at that moment.
    frame()->setSearch(
        [this] {
            QVariantList source;
            for (const MessagingGroup &group : std::as_const(m_dataSource))
                source.append(QVariant::fromValue(group));
            return source;
        },
        [](const QVariant &value) { return value.value<MessagingGroup>().subject; },
        [](const QVariant &value) {
            const MessagingGroup group = value.value<MessagingGroup>();
            // Results show the subject alone, empty or not.
            return SubjectListFrame::ResultLook{
                group.subject, group.isPublic ? QStringLiteral("groupPublicHeader") : QStringLiteral("groupPrivateHeader")};
        });
    connect(frame()->slimeView(), &PullRefreshView::refreshRequested, this, [this] {
        // The pulled list replaces the held one outright; the local groups are not consulted.
        MessagingClient::shared()->fetchMyGroups(this, [this](const MessagingResult<QList<MessagingGroup>> &result) {
            // A failed fetch leaves the list as it was, without a message.
            if (!result.ok())
                return;
            m_dataSource = result.value;
            scheduleRedraw();
        });
        // The pull indicator is ended as soon as the request is sent, not when the answer comes
        // back.
        frame()->slimeView()->endRefresh();
    });

    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);

    // The table is filled at once; the redraw queued by reloadDataSource still runs once
    // afterwards.
    reloadDataSource();
    redraw();
}

void GroupListViewController::didClose()
{
    // Stops the pull indicator when the screen closes, but only if the view was ever built.
    if (frame())
        frame()->slimeView()->endRefresh();
}

void GroupListViewController::reloadDataSource()
{
    m_dataSource = MessagingClient::shared()->groups();
    scheduleRedraw();
}

// Bursts of group events redraw once.
void GroupListViewController::scheduleRedraw()
{
    // Without a frame only the data is kept; the next redraw shows it. While the flag is set,
    // further calls in the same burst add nothing.
    if (!frame() || m_redrawScheduled)
        return;
    m_redrawScheduled = true;
    QMetaObject::invokeMethod(this, [this] { redraw(); }, Qt::QueuedConnection);
}

void GroupListViewController::redraw()
{
    // Cleared first, so an event arriving after this redraw schedules a new one.
    m_redrawScheduled = false;
    if (!frame())
        return;
    // Fixed rows: Create, Join, then a header band with no text, carrying CreateRow, JoinRow and
    // HeaderRow.
    QList<SubjectListFrame::Row> rows{
        {Localization::text("group.create.group"), QStringLiteral("group_creategroup"), int(CreateRow)},
        {Localization::text("group.create.join"), QStringLiteral("group_joinpublicgroup"), int(JoinRow)},
        {QString(), QString(), int(HeaderRow), true},
    };
    for (const MessagingGroup &group : std::as_const(m_dataSource)) {
        // A group with no subject is listed under its id.
        rows.append({group.subject.isEmpty() ? group.groupId : group.subject, QStringLiteral("group_header"),
                     QVariant::fromValue(group)});
    }
    frame()->setRows(rows);
    QStandardItemModel *table = frame()->model();
    for (int row = 0; row < table->rowCount(); ++row)
        table->setData(table->index(row, 0), row < 3 ? row : int(GroupRow), KindRole);
}

void GroupListViewController::createGroup()
{
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(new CreateGroupViewController, true);
}

void GroupListViewController::showPublicGroupList()
{
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(new PublicGroupListViewController, true);
}

void GroupListViewController::openGroupChat(const MessagingGroup &group)
{
    NavigationController *navigation = navigationController();
    // Nothing opens without a navigation stack or without a group id.
    if (!navigation || group.groupId.isEmpty())
        return;
    // A result tapped as its group went (dissolved, left) opens no chat with a group the member
    // is not in: its message would fail and leave a conversation named by the group's id.
    if (std::none_of(m_dataSource.cbegin(), m_dataSource.cend(),
                     [&group](const MessagingGroup &held) { return held.groupId == group.groupId; }))
        return;
    // The chat is titled with the group's subject, which may be empty.
    ScreenDirectory::push(navigation, Screen::ChatWith{group.groupId, ChatType::Group, group.subject});
}

void GroupListViewController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
