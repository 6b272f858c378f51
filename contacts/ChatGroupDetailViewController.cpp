/*
 * Shows one group's details and lets the member act on it. The page opens from a locally known
 * record, or one holding only the id, then asks the messaging client for the full group. Each
 * answer runs through reloadDataSource, which sets the member's role, copies the occupants and
 * redraws the grid, the rows and the footer. The owner's long press, the add button and the footer
 * buttons send requests whose answers replace m_chatGroup and redraw the same parts. Actions that
 * cannot be undone are confirmed in an alert first.
 */
#include "contacts/ChatGroupDetailViewController.h"

#include "contacts/ContactSelectionViewController.h"
#include "contacts/ContactView.h"
#include "contacts/GridDetailTable.h"
#include "contacts/GroupBansViewController.h"
#include "contacts/GroupSettingViewController.h"
#include "contacts/GroupSubjectChangingViewController.h"
#include "contacts/OccupantGridView.h"
#include "contacts/UserProfileViewController.h"
#include "core/AppColours.h"
#include "core/EMAlertView.h"
#include "core/FormStyle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QDebug>
#include <QIcon>
#include <QVBoxLayout>

namespace {
const QString kGroupBansChanged = QStringLiteral("GroupBansChanged");
const QString kRemoveAllMessages = QStringLiteral("RemoveAllMessages");
const QString kExitGroup = QStringLiteral("ExitGroup");

// Searches the client's cached groups linearly by id; with no match the page starts from a record
// holding only the id, which fetchGroupInfo later fills in.
MessagingGroup knownGroup(const QString &groupId)
{
    for (const MessagingGroup &group : MessagingClient::shared()->groups()) {
        if (group.groupId == groupId)
            return group;
    }
    return MessagingGroup::withId(groupId);
}

// All three footer buttons share this look: a fixed 35 px height and no keyboard focus.
QPushButton *footerButton(const QString &title, const QColor &colour, QWidget *parent)
{
    QPushButton *button = FormStyle::makeActionButton(title, colour, 0, parent);
    button->setFixedHeight(35);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

ChatGroupDetailViewController::ChatGroupDetailViewController(const QString &groupId, QObject *parent)
    : ChatGroupDetailViewController(knownGroup(groupId), parent)
{
}

ChatGroupDetailViewController::ChatGroupDetailViewController(const MessagingGroup &group, QObject *parent)
    : ViewController(parent)
    , m_chatGroup(group)
{
    connect(MessagingClient::shared(), &MessagingClient::ignoredGroupsChanged, this,
            [](const QStringList &groupIds) { qDebug().noquote() << QStringLiteral("ignored group list:%1.").arg(groupIds.join(u',')); });
}

OccupantGridView *ChatGroupDetailViewController::scrollView() const
{
    // Null until viewDidLoad creates the table; callers before that get nullptr.
    return m_table ? m_table->grid() : nullptr;
}

QStandardItemModel *ChatGroupDetailViewController::model() const
{
    return m_table ? m_table->detailModel() : nullptr;
}

void ChatGroupDetailViewController::viewDidLoad()
{
    setTitle(m_chatGroup.subject);
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);

    QWidget *root = view();
    root->setObjectName(QStringLiteral("ChatGroupDetail"));
    root->setStyleSheet(QStringLiteral("#ChatGroupDetail { background: white; }"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_table = new GridDetailTable(root);
    m_table->setObjectName(QStringLiteral("ChatGroupDetailTable"));
    // Rows 4 and 5 open owner-only screens, so the role is checked here as well as in reloadRows,
    // which adds those rows only for the owner.
    connect(m_table, &GridDetailTable::rowTapped, this, [this](int row) {
        NavigationController *navigation = navigationController();
        if (!navigation)
            return;
        if (row == 3)
            navigation->pushViewController(new GroupSettingViewController(m_chatGroup), true);
        else if (row == 4 && m_occupantType == Owner)
            navigation->pushViewController(new GroupSubjectChangingViewController(m_chatGroup), true);
        else if (row == 5 && m_occupantType == Owner)
            navigation->pushViewController(new GroupBansViewController(m_chatGroup), true);
    });
    // The grid exists by now because m_table was created just above.
    connect(scrollView()->addButton(), &QPushButton::clicked, this, &ChatGroupDetailViewController::addContact);
    layout->addWidget(m_table, 1);

    m_footerView = new QWidget;
    m_footerView->setObjectName(QStringLiteral("footerView"));
    m_footerView->setAttribute(Qt::WA_StyledBackground);
    m_footerView->setStyleSheet(QStringLiteral("#footerView { background: white; }"));
    auto *footerLayout = new QVBoxLayout(m_footerView);
    footerLayout->setContentsMargins(20, 40, 20, 20);
    footerLayout->setSpacing(30);
    // Only the clear button shows at first; refreshFooterView picks between dissolve and leave
    // once the role is known.
    m_clearButton = footerButton(Localization::text("group.removeAllMessages"), AppColours::tealButton(), m_footerView);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    m_dissolveButton = footerButton(Localization::text("group.destroy"), QColor(191, 48, 49), m_footerView);
    m_dissolveButton->setObjectName(QStringLiteral("dissolveButton"));
    m_exitButton = footerButton(Localization::text("group.leave"), QColor(191, 48, 49), m_footerView);
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    footerLayout->addWidget(m_clearButton);
    footerLayout->addWidget(m_dissolveButton);
    footerLayout->addWidget(m_exitButton);
    footerLayout->addStretch();
    m_dissolveButton->hide();
    m_exitButton->hide();
    connect(m_clearButton, &QPushButton::clicked, this, &ChatGroupDetailViewController::clearAction);
    connect(m_dissolveButton, &QPushButton::clicked, this, &ChatGroupDetailViewController::dissolveAction);
    connect(m_exitButton, &QPushButton::clicked, this, &ChatGroupDetailViewController::exitAction);
    // The table's last row: on a small window it scrolls with the rows instead of covering them.
    m_table->setFooterView(m_footerView, 160);

    // The first draw uses the record held at construction, which may be id-only. The fetch then
    // replaces it and draws again.
    reloadRows();
    refreshScrollView();
    NotificationCenter::defaultCenter()->addObserver(this, kGroupBansChanged, [this](const Notification &) { groupBansChanged(); });
    fetchGroupInfo();
}

void ChatGroupDetailViewController::fetchGroupInfo()
{
    showHudInView(view(), Localization::text("loadData"));
    MessagingClient::shared()->fetchGroup(m_chatGroup.groupId, this, [this](const MessagingResult<MessagingGroup> &result) {
        hideHud();
        if (!result.ok()) {
            showHint(Localization::text("group.fetchInfoFail"));
            return;
        }
        // The whole record is replaced, and reloadDataSource recomputes the role from the new
        // owner field.
        m_chatGroup = result.value;
        reloadDataSource();
    });
}

void ChatGroupDetailViewController::reloadDataSource()
{
    // The member is Owner only when the group's owner field equals the logged-in username;
    // otherwise Member. For example, owner "alice" while logged in as "bob" gives Member.
    m_occupantType = m_chatGroup.owner == MessagingClient::shared()->loginInfo().username ? Owner : Member;
    m_dataSource = m_chatGroup.occupants;
    // The role and occupants are stored even before the view exists, so viewDidLoad draws with
    // them; the widgets are only touched once they have been built.
    if (!isViewLoaded())
        return;
    refreshScrollView();
    refreshFooterView();
    hideHud();
}

void ChatGroupDetailViewController::groupBansChanged()
{
    // Redrawn from the record held: the blacklist screen's changes show at the next fetch.
    m_dataSource = m_chatGroup.occupants;
    refreshScrollView();
}

void ChatGroupDetailViewController::refreshFooterView()
{
    // Exactly one of dissolve and leave shows: dissolve for the owner, leave for everyone else.
    m_dissolveButton->setVisible(m_occupantType == Owner);
    m_exitButton->setVisible(m_occupantType != Owner);
}

void ChatGroupDetailViewController::reloadRows()
{
    // Three rows for everyone and five for the owner. The count reads occupants over capacity, for
    // example "12 / 200".
    QList<GridDetailTable::Row> rows{
        {Localization::text("group.id"), m_chatGroup.groupId},
        {Localization::text("group.occupantCount"),
         Format::string(QStringLiteral("%i / %i"), m_chatGroup.occupantsCount, m_chatGroup.maxUsers)},
        {Localization::text("title.groupSetting"), QString(), true},
    };
    if (m_occupantType == Owner) {
        rows.append({Localization::text("title.groupSubjectChanging"), QString(), true});
        rows.append({Localization::text("title.groupBlackList"), QString(), true});
    }
    m_table->setRows(rows);
}

void ChatGroupDetailViewController::refreshScrollView()
{
    OccupantGridView *grid = scrollView();
    const bool owner = m_occupantType == Owner;
    // Each tile gets this page as its delegate, so a tap opens the profile. Its delete callback
    // captures the tile's remark at build time, so it removes by name.
    grid->reload(m_dataSource, [this](ContactView *tile) {
        tile->setContactViewDelegate(this);
        const QString username = tile->remark();
        tile->setDeleteContact([this, username](int) { removeOccupant(username); });
    });
    // The add button shows for the owner, and for any member when the group's style lets members
    // invite.
    grid->setAddButtonShown(owner || m_chatGroup.style == GroupStyle::PrivateMemberCanInvite);
    // Only the owner gets a long-press handler; an empty handler clears any previously set, for
    // example after a role change.
    if (owner)
        grid->setLongPressHandler([this](ContactView *tile) { deleteContactBegin(tile); });
    else
        grid->setLongPressHandler({});
    // Rows are rebuilt after each grid change because the occupant count and the role may have
    // changed with the new record.
    m_table->gridChanged();
    reloadRows();
}

void ChatGroupDetailViewController::deleteContactBegin(ContactView *tile)
{
    // Ignored for a null tile and for the member's own tile, so the owner cannot remove themself
    // this way.
    if (!tile || tile->remark() == MessagingClient::shared()->loginInfo().username)
        return;
    m_selectedContact = tile;
    const QString username = tile->remark();
    auto *sheet = new ActionSheet(QString(), Localization::text("cancel"), QString(),
                                  {Localization::text("delete"), Localization::text("friend.block")});
    // Index 0 is the sheet's first listed button (delete) and 1 is block. The selected tile is
    // forgotten whichever button is pressed.
    sheet->setHandler(this, [this, username](int index) {
        m_selectedContact.clear();
        if (index == 0)
            removeOccupant(username);
        else if (index == 1)
            banOccupant(username);
    });
    sheet->showInView(view());
}

void ChatGroupDetailViewController::removeOccupant(const QString &username)
{
    showHudInView(view(), Localization::text("group.removingOccupant"));
    // The request names one user; on success occupantChanged applies the service's group and drops
    // that name from the grid.
    MessagingClient::shared()->changeOccupants(
        m_chatGroup.groupId, MessagingClient::OccupantChange::Remove, {username}, QString(), this,
        [this, username](const MessagingResult<MessagingGroup> &result) {
            hideHud();
            if (!result.ok()) {
                showHint(result.error->description);
                return;
            }
            occupantChanged(result.value, username);
        });
}

void ChatGroupDetailViewController::banOccupant(const QString &username)
{
    showHudInView(view(), Localization::text("group.ban.adding"));
    // Blacklisting goes through the same occupant-change call with the Ban kind, and the grid is
    // redrawn the same way as a removal.
    MessagingClient::shared()->changeOccupants(
        m_chatGroup.groupId, MessagingClient::OccupantChange::Ban, {username}, QString(), this,
        [this, username](const MessagingResult<MessagingGroup> &result) {
            hideHud();
            if (!result.ok()) {
                showHint(result.error->description);
                return;
            }
            occupantChanged(result.value, username);
        });
}

// The name asked for leaves, not a position: events may have redrawn the grid meanwhile.
void ChatGroupDetailViewController::occupantChanged(const MessagingGroup &group, const QString &gone)
{
    // The service's group replaces the held record, and the departed name is removed from every
    // position in the grid's list.
    m_chatGroup = group;
    m_dataSource.removeAll(gone);
    refreshScrollView();
}

void ChatGroupDetailViewController::addContact()
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // The current occupants go to the chooser as its block list: they appear ticked and cannot be
    // unticked.
    auto *chooser = new ContactSelectionViewController(m_chatGroup.occupants);
    chooser->setDelegate(this);
    navigation->pushViewController(chooser, true);
}

bool ChatGroupDetailViewController::viewControllerDidFinishSelectedSources(EMChooseViewController *,
                                                                            const QStringList &sources)
{
    // Refused when the picks would overflow the group. For example, maxUsers 200 with 198 members
    // and 3 picks gives 201 > 200. Returning false keeps the chooser open with its picks.
    if (m_chatGroup.maxUsers < sources.size() + m_chatGroup.occupantsCount) {
        auto *alert = new AlertView(Localization::text("group.maxUserCount"), QString(), Localization::text("ok"), {});
        alert->showOn(view());
        return false;
    }
    showHudInView(view(), Localization::text("group.addingOccupant"));
    // The invitation text is filled with the inviter's username and the group's subject.
    const QString welcome = Format::string(Localization::text("group.somebodyInvite"),
                                           MessagingClient::shared()->loginInfo().username, m_chatGroup.subject);
    MessagingClient::shared()->changeOccupants(m_chatGroup.groupId, MessagingClient::OccupantChange::Add, sources,
                                               welcome, this, [this](const MessagingResult<MessagingGroup> &result) {
                                                   hideHud();
                                                   if (!result.ok()) {
                                                       showHint(result.error->description);
                                                       return;
                                                   }
                                                   // After adding, the whole record is reloaded rather
                                                   // than patched, so the role, grid, rows and footer
                                                   // all follow the service's answer.
                                                   m_chatGroup = result.value;
                                                   reloadDataSource();
                                               });
    return true;
}

void ChatGroupDetailViewController::callBackContactViewDelegateClick(const QString &username)
{
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(new UserProfileViewController(username), true);
}

void ChatGroupDetailViewController::clearAction()
{
    // The id is copied so the alert's callback does not capture the page; the notification can
    // still be posted after the page has closed.
    const QString groupId = m_chatGroup.groupId;
    EMAlertView::showAlertWithTitle(
        Localization::text("prompt"), Localization::text("sureToDelete"),
        [groupId](int buttonIndex, EMAlertView *) {
            // Index 1 is the "ok" button listed after "cancel"; any other answer does nothing.
            if (buttonIndex == 1)
                NotificationCenter::defaultCenter()->postNotification(kRemoveAllMessages, groupId);
        },
        Localization::text("cancel"), {Localization::text("ok")});
}

void ChatGroupDetailViewController::dissolveAction()
{
    confirmLeaving(true);
}

void ChatGroupDetailViewController::exitAction()
{
    confirmLeaving(false);
}

void ChatGroupDetailViewController::confirmLeaving(bool destroy)
{
    // Neither can be undone: asked first, as clearing the messages is.
    QPointer<ChatGroupDetailViewController> screen(this);
    // The guarded pointer goes null if the page is deleted while the alert is up, so a late "ok"
    // then does nothing.
    EMAlertView::showAlertWithTitle(
        Localization::text("prompt"), Localization::text(destroy ? "group.sureToDestroy" : "group.sureToLeave"),
        [screen, destroy](int buttonIndex, EMAlertView *) {
            if (buttonIndex == 1 && screen)
                screen->leave(destroy);
        },
        Localization::text("cancel"), {Localization::text("ok")});
}

void ChatGroupDetailViewController::leave(bool destroy)
{
    showHudInView(view(), Localization::text(destroy ? "group.destroy" : "group.leave"));
    // A non-empty status means the request failed. On failure the page stays and shows a hint
    // chosen by destroy.
    MessagingClient::shared()->leaveGroup(m_chatGroup.groupId, destroy, this, [this, destroy](const MessagingStatus &error) {
        hideHud();
        if (error) {
            showHint(Localization::text(destroy ? "group.destroyFail" : "group.leaveFail"));
            return;
        }
        // The group chat closes itself and this page; opened without one, the page goes alone.
        NotificationCenter *center = NotificationCenter::defaultCenter();
        // Observers are counted before posting, so the decision reflects who was listening when
        // the notification went out. With no listeners the page pops itself.
        const bool heard = center->observerCount(kExitGroup) > 0;
        center->postNotification(kExitGroup);
        if (!heard)
            backPage();
    });
}

void ChatGroupDetailViewController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
