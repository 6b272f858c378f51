/*
 * Runs a contacts screen of the member's buddies over a one-column QStandardItemModel. Service
 * signals, and viewDidLoad, call reloadDataSource, which builds the username list (buddies not
 * blocked, plus the member), files it into letter groups and asks for a redraw. redraw rebuilds
 * every model row: the fixed rows, then a header and the buddy rows for each non-empty group, each
 * tagged with its kind, section and row. Widgets exist only for visible rows and come from
 * makeCell; taps, swipes and long presses are routed by the row's kind. Removing or blocking a
 * buddy goes through the messaging service while setBusy keeps other actions out.
 */
#include "contacts/BuddyListController.h"

#include "contacts/AddFriendViewController.h"
#include "contacts/ApplyViewController.h"
#include "contacts/ChatroomListViewController.h"
#include "contacts/GroupListViewController.h"
#include "contacts/RobotListViewController.h"
#include "core/BaseTableViewCell.h"
#include "core/ContactName.h"
#include "core/EMAlertView.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/RealtimeSearchUtil.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/text/LetterSections.h"
#include "platform/text/Pinyin.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/VisibleRowWidgets.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Search matches on this name and the chat screen's title uses it, so both show the same name.
QString displayName(const QString &username)
{
    return ContactName::of(username);
}

// A kind with no title of its own gets an empty key.
const char *fixedRowTitleKey(BuddyListController::RowKind kind)
{
    switch (kind) {
    case BuddyListController::NewFriendsRow:
        return "title.apply";
    case BuddyListController::GroupsRow:
        return "title.group";
    case BuddyListController::ChatroomsRow:
        return "title.chatroomlist";
    case BuddyListController::RobotsRow:
        return "title.robotlist";
    default:
        return "";
    }
}

// Fixed rows get section 0; a letter group at index g gets section g + 1, and headers get row -1.
// Only buddy rows keep the username under UsernameRole, which is what taps, swipes and lookups
// read.
QStandardItem *rowItem(BuddyListController::RowKind kind, int section, int row, const QString &text = {})
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(int(kind), BuddyListController::KindRole);
    item->setData(section, BuddyListController::SectionRole);
    item->setData(row, BuddyListController::RowRole);
    if (kind == BuddyListController::BuddyRow)
        item->setData(text, BuddyListController::UsernameRole);
    return item;
}

// An index without KindRole data reads as 0, which is the value of NewFriendsRow.
int kindOf(const QModelIndex &index)
{
    return index.data(BuddyListController::KindRole).toInt();
}
} // namespace

// The model exists before any view, so the signal handlers can rebuild the data before
// viewDidLoad; scheduleRedraw waits for the view.
BuddyListController::BuddyListController(const QList<RowKind> &fixedRows, QObject *parent)
    : ViewController(parent)
    , m_fixedRows(fixedRows)
    , m_model(new QStandardItemModel(0, 1, this))
{
    // Listens for as long as the screen lives, shown or not; names that come in file the rows
    // again under their pinyin.
    connect(MessagingClient::shared(), &MessagingClient::blockListChanged, this, [this] { reloadDataSource(); });
    connect(UserProfileManager::sharedInstance(), &UserProfileManager::usersChanged, this, [this] { reloadDataSource(); });
    // A robot found or renamed takes its nickname; queued, after the robot cache has the list.
    connect(MessagingClient::shared(), &MessagingClient::robotListChanged, this, [this] { reloadDataSource(); },
            Qt::QueuedConnection);
}

BuddyListController::~BuddyListController() = default;

// The search bar's head column is the layout the table fills, so the table sits below the search
// bar.
void BuddyListController::viewDidLoad()
{
    QWidget *root = view();
    m_searchBar = new EMSearchBar(root);
    QVBoxLayout *layout = m_searchBar->headColumnOf(root);

    m_tableView = new QTableView(root);
    m_tableView->setObjectName(QStringLiteral("BuddyTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: white; }"));
    TouchScrolling::makePlainList(m_tableView, 0);
    TouchScrolling::enable(m_tableView);
    layout->addWidget(m_tableView, 1);
    connect(m_tableView, &QTableView::clicked, this, &BuddyListController::rowTapped);
    // A list of thousands makes a screenful of rows; one long-press watch serves them all.
    m_rows = new VisibleRowWidgets(m_tableView, [this](const QModelIndex &index) { return makeCell(index.row()); });
    // A long press on any row widget reaches the cell's delegate through this one watch.
    BaseTableViewCell::reportLongPresses(m_tableView);

    m_indexBar = new SectionIndexBar(m_tableView);
    connect(m_indexBar, &SectionIndexBar::titleTapped, this, &BuddyListController::scrollToSectionTitle);

    m_swipe = new SwipeToDelete(m_tableView);
    // Only buddy rows can be swiped; fixed and header rows never offer the delete button.
    m_swipe->setCanDelete([](const QModelIndex &index) { return kindOf(index) == BuddyRow; });
    m_swipe->setCommit([this](const QModelIndex &index) {
        // The username is read when the delete is committed; from then on the removal works by
        // name, not by row.
        commitSwipeRemoval(index.data(UsernameRole).toString());
    });

    m_slimeView = new PullRefreshView(m_tableView);
    connect(m_slimeView, &PullRefreshView::refreshRequested, this, [this] {
        // The rows change when the service reports the new list; the answer only ends the pull.
        MessagingClient::shared()->fetchBuddies(this, [this](const MessagingResult<QList<Buddy>> &) {
            // The pull view may already be gone when the answer arrives.
            if (m_slimeView)
                m_slimeView->endRefresh();
        });
    });

    setUpSearch();
    // reloadDataSource queues a redraw; the direct redraw below clears the flag, so the queued
    // call does nothing.
    reloadDataSource();
    redraw();
    // Profiles are asked for the usernames just listed, so this has to come after
    // reloadDataSource.
    UserProfileManager::sharedInstance()->loadUserProfileInBackgroundWithBuddy(m_contactsSource, true);
}

void BuddyListController::setUpSearch()
{
    m_searchController = new EMSearchDisplayController(m_searchBar, this);
    // Search results are usernames held as QVariants; each result row gets a fresh cell with the
    // default head until setUsername finds the avatar.
    m_searchController->setCellForRowAtIndexPathCompletion([this](QTableView *, const QModelIndex &index) -> QWidget * {
        auto *cell = new BaseTableViewCell;
        cell->setImage(ImageLibrary::named(QStringLiteral("chatListCellHead")));
        cell->setUsername(m_searchController->resultsSource().value(index.row()).toString());
        return cell;
    });
    m_searchController->setHeightForRowAtIndexPathCompletion([](QTableView *, const QModelIndex &) { return kRowHeight; });
    m_searchController->setDidSelectRowAtIndexPathCompletion([this](QTableView *, const QModelIndex &index) {
        // openChat with animation also dismisses the search bar's keyboard.
        openChat(m_searchController->resultsSource().value(index.row()).toString(), true);
    });
    connect(m_searchBar, &EMSearchBar::textDidBeginEditing, this, [this] { m_searchBar->setShowsCancelButton(true, true); });
    connect(m_searchBar, &EMSearchBar::searchButtonClicked, this, [this] { m_searchBar->resignFirstResponder(); });
    // Each change of text copies the current contacts into a QVariantList and searches them by
    // display name; the results replace the whole result list.
    connect(m_searchBar, &EMSearchBar::textDidChange, this, [this](const QString &text) {
        QVariantList source;
        source.reserve(m_contactsSource.size());
        for (const QString &username : std::as_const(m_contactsSource))
            source.append(username);
        RealtimeSearchUtil::currentUtil()->realtimeSearch(
            source, text, [](const QVariant &object) { return displayName(object.toString()); }, this,
            [this](const QVariantList &results) {
                m_searchController->resultsSource() = results;
                m_searchController->reloadData();
            });
    });
    // Clearing the text, stopping a pending search and hiding the keyboard and the cancel button
    // together put the search back to its resting state.
    connect(m_searchBar, &EMSearchBar::cancelButtonClicked, this, [this] {
        m_searchBar->setText(QString());
        RealtimeSearchUtil::currentUtil()->realtimeSearchStop();
        m_searchBar->resignFirstResponder();
        m_searchBar->setShowsCancelButton(false, true);
        m_searchController->setActive(false);
    });
}

void BuddyListController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The badge is recounted from the requests list each time the screen comes up.
    reloadApplyView();
}

void BuddyListController::didClose()
{
    // A host may keep the screen after it closed; a pull left open ends with it.
    if (m_slimeView)
        m_slimeView->endRefresh();
}

// Blocked names and duplicates are dropped, and the member's own name is added last unless it is
// already a buddy. For example, buddies [a, b, a, c] with c blocked and signed-in member "me" give
// [a, b, me].
void BuddyListController::reloadDataSource()
{
    m_contactsSource.clear();
    const QStringList blocked = MessagingClient::shared()->blockedUsers();
    for (const Buddy &buddy : MessagingClient::shared()->buddies()) {
        if (!blocked.contains(buddy.username) && !m_contactsSource.contains(buddy.username))
            m_contactsSource.append(buddy.username);
    }
    const QString self = MessagingClient::shared()->loginInfo().username;
    if (!self.isEmpty() && !m_contactsSource.contains(self))
        m_contactsSource.append(self);
    m_dataSource = sortDataArray(m_contactsSource);
    scheduleRedraw();
}

QList<QStringList> BuddyListController::sortDataArray(const QStringList &usernames)
{
    // The titles are refilled on every call, so group index g in the returned list matches title
    // g, which redraw uses as the header text.
    m_sectionTitles = Pinyin::sectionTitles();
    // Only the first letter of the display name's pinyin files and orders; an empty pinyin
    // files under "#".
    return LetterSections::file(
        usernames, [](const QString &username) { return ContactName::letterKey(username); },
        LetterSections::byInitial<QString>);
}

QStringList BuddyListController::indexTitles() const
{
    return LetterSections::nonEmptyTitles(m_dataSource);
}

void BuddyListController::reloadApplyView()
{
    // The count comes from the shared requests screen, which shareController makes when there is
    // none.
    if (!isViewLoaded())
        return;
    const auto count = int(ApplyViewController::shareController()->dataSource().size());
    QLabel *badge = m_unapplyCountLabel;
    // The badge exists only once makeCell has built the requests row; until then nothing is
    // updated.
    if (!badge)
        return;
    if (count == 0) {
        badge->hide();
        return;
    }
    const QString text = QString::number(count);
    badge->setText(text);
    // The badge keeps its 20-pixel height. A narrow count keeps the 20-pixel circle, and a wider
    // count stretches it up to 50 pixels.
    const int textWidth = QFontMetrics(badge->font()).boundingRect(QRect(0, 0, 50, 20), Qt::AlignCenter, text).width();
    badge->setGeometry(36, 5, std::clamp(textWidth, 20, 50), 20);
    badge->show();
}

void BuddyListController::reloadGroupView()
{
    // The groups screen, once made, is reloaded here too; before the first tap on the groups row
    // there is none.
    reloadApplyView();
    if (m_groupController)
        m_groupController->reloadDataSource();
}

void BuddyListController::scheduleRedraw()
{
    // Before the view is loaded nothing is queued, because viewDidLoad draws for itself. Any
    // number of calls before the queued call runs make a single redraw.
    if (!isViewLoaded() || m_redrawScheduled)
        return;
    m_redrawScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_redrawScheduled)
            redraw();
    }, Qt::QueuedConnection);
}

void BuddyListController::redraw()
{
    m_redrawScheduled = false;
    if (!m_tableView)
        return;
    // Any open delete button is hidden first, because every row under it is about to be replaced.
    m_swipe->hideDeleteButton();
    m_model->clear();
    m_model->setColumnCount(1);
    // Rows are rebuilt from scratch. With fixed rows [NewFriends, Groups] and groups [[], [bob]],
    // the model becomes NewFriends (0,0), Groups (0,1), the header of title 1 (2,-1) and bob
    // (2,0).
    QList<QStandardItem *> rows;
    for (qsizetype row = 0; row < m_fixedRows.size(); ++row)
        rows.append(rowItem(m_fixedRows.at(row), 0, int(row), Localization::text(fixedRowTitleKey(m_fixedRows.at(row)))));
    for (qsizetype group = 0; group < m_dataSource.size(); ++group) {
        const QStringList &members = m_dataSource.at(group);
        // Empty groups get no header, the same groups indexTitles leaves out.
        if (members.isEmpty())
            continue;
        rows.append(rowItem(HeaderRow, int(group) + 1, -1, m_sectionTitles.value(group)));
        for (qsizetype row = 0; row < members.size(); ++row)
            rows.append(rowItem(BuddyRow, int(group) + 1, int(row), members.at(row)));
    }
    for (QStandardItem *item : rows)
        m_model->appendRow(item);
    // Heights are set after every row is in; headers take the index bar's header height and all
    // other rows take kRowHeight.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_tableView->setRowHeight(row, kindOf(m_model->index(row, 0)) == HeaderRow ? kHeaderHeight : kRowHeight);
    m_indexBar->setTitles(indexTitles());
    m_rows->update();
    reloadApplyView();
}

void BuddyListController::scrollToSectionTitle(const QString &title)
{
    const int row = rowOfSectionHeader(title);
    // A letter with no header does nothing.
    if (row >= 0)
        m_tableView->scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtTop);
}

int BuddyListController::rowOfUsername(const QString &username) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        // Buddies are matched by UsernameRole, not by the text the cell shows.
        if (kindOf(index) == BuddyRow && index.data(UsernameRole).toString() == username)
            return row;
    }
    return -1;
}

int BuddyListController::rowOfSectionHeader(const QString &title) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        // Headers are matched by their display text, which is the section title.
        if (kindOf(index) == HeaderRow && index.data(Qt::DisplayRole).toString() == title)
            return row;
    }
    return -1;
}

// VisibleRowWidgets calls this for rows coming into view, so a row's widget may be built many
// times over a session.
QWidget *BuddyListController::makeCell(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    const int kind = kindOf(index);
    if (kind == HeaderRow)
        return SectionIndexBar::makeHeader(index.data().toString());
    auto *cell = new BaseTableViewCell;
    if (kind == NewFriendsRow) {
        cell->setImage(ImageLibrary::named(QStringLiteral("newFriends")));
        cell->textLabel()->setText(Localization::text("title.apply"));
        // Each build of the requests row makes a new badge; the pointer follows the newest one and
        // turns null when that cell is destroyed.
        m_unapplyCountLabel = new PlainLabel(cell);
        m_unapplyCountLabel->setObjectName(QStringLiteral("unapplyCountLabel"));
        m_unapplyCountLabel->setAlignment(Qt::AlignCenter);
        m_unapplyCountLabel->setFont(TextLayout::systemFont(11));
        m_unapplyCountLabel->setStyleSheet(
            QStringLiteral("QLabel { background: red; color: white; border-radius: 10px; }"));
        m_unapplyCountLabel->setGeometry(36, 5, 20, 20);
        m_unapplyCountLabel->hide();
        // The badge starts hidden and is shown only when there is a count.
        reloadApplyView();
        // The requests row returns before setIndexPath and setDelegate, so it carries neither.
        return cell;
    }
    if (kind != BuddyRow) {
        // The fixed rows go through setUsername like a buddy: their title is no account.
        cell->setImage(ImageLibrary::named(kind == GroupsRow ? QStringLiteral("groupPrivateHeader")
                                                             : QStringLiteral("groupPublicHeader")));
        cell->setUsername(index.data().toString());
    } else {
        cell->setImage(ImageLibrary::named(QStringLiteral("chatListCellHead")));
        cell->setUsername(index.data(UsernameRole).toString());
        // Every buddy shown asks for its name; when usersChanged fires, the whole list is rebuilt.
        UserProfileManager::sharedInstance()->askName(cell->username());
    }
    cell->setIndexPath(index);
    // This screen is both the QObject and the BaseTableCellDelegate that the delegate template
    // requires.
    cell->setDelegate(this);
    return cell;
}

void BuddyListController::rowTapped(const QModelIndex &index)
{
    // Taps are ignored while a removal or a block is pending.
    if (m_busy)
        return;
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    switch (kindOf(index)) {
    case NewFriendsRow:
        navigation->pushViewController(ApplyViewController::shareController(), true);
        break;
    case GroupsRow:
        // The groups screen is made once and kept through m_groupHold; later taps reload its data
        // before it is pushed again.
        if (m_groupController) {
            m_groupController->reloadDataSource();
        } else {
            m_groupController = new GroupListViewController;
            m_groupHold = m_groupController->hold();
        }
        navigation->pushViewController(m_groupController, true);
        break;
    case ChatroomsRow:
        // The chatroom and robot screens are made anew on every tap.
        navigation->pushViewController(new ChatroomListViewController, true);
        break;
    case RobotsRow:
        navigation->pushViewController(new RobotListViewController, true);
        break;
    case BuddyRow:
        buddyTapped(index.data(UsernameRole).toString());
        break;
    default:
        break;
    }
}

bool BuddyListController::isSelf(const QString &username) const
{
    const QString self = MessagingClient::shared()->loginInfo().username;
    // An empty signed-in name matches nothing, so no name counts as the member's own when no one
    // is signed in.
    return !self.isEmpty() && self == username;
}

void BuddyListController::showPrompt(const char *messageKey)
{
    EMAlertView::showAlertWithTitle(Localization::text("prompt"), Localization::text(messageKey), {},
                                    Localization::text("ok"), {});
}

void BuddyListController::openChat(const QString &username, bool animated)
{
    // The member's own row is refused with a prompt before any other check.
    if (isSelf(username)) {
        showPrompt("friend.notChatSelf");
        return;
    }
    if (animated && m_searchBar)
        m_searchBar->resignFirstResponder();
    NavigationController *navigation = navigationController();
    // A missing navigation controller or an empty name ends the call quietly.
    if (!navigation || username.isEmpty())
        return;
    ScreenDirectory::push(navigation, Screen::ChatWith{username, ChatType::Single, displayName(username)}, animated);
}

void BuddyListController::addFriendAction()
{
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(new AddFriendViewController, true);
}

void BuddyListController::setBusy(bool busy)
{
    m_busy = busy;
    // Bar items already destroyed are skipped.
    for (const QPointer<BarButtonItem> &item : std::as_const(m_barItems)) {
        if (item)
            item->setEnabled(!busy);
    }
    if (busy)
        showHudInView(view(), Localization::text("wait"));
    else
        hideHud();
}

void BuddyListController::commitSwipeRemoval(const QString &username)
{
    // The member's own row gets its prompt even while the screen is busy, because this check comes
    // before the busy check.
    if (isSelf(username)) {
        showPrompt("friend.notDeleteSelf");
        return;
    }
    if (m_busy || username.isEmpty())
        return;
    setBusy(true);
    MessagingClient::shared()->removeBuddy(username, this, [this, username](const MessagingStatus &error) {
        setBusy(false);
        if (error) {
            showHint(Format::string(Localization::text("deleteFailed"), error->description));
            redraw();  // the row comes back
            return;
        }
        // On success the buddy's conversations are removed too. Then the local lists lose the name
        // and only its row leaves the model, with no full rebuild.
        MessagingClient::shared()->removeConversations({username}, true);
        m_contactsSource.removeAll(username);
        for (QStringList &group : m_dataSource)
            group.removeAll(username);
        // Its letter keeps its header until the next rebuild.
        const int row = rowOfUsername(username);
        if (row >= 0)
            m_model->removeRow(row);
        m_rows->update();
    });
}

void BuddyListController::cellImageViewLongPressAtIndexPath(const QModelIndex &indexPath)
{
    // Only buddy rows open a sheet, and not while the screen is busy.
    if (m_busy || kindOf(indexPath) != BuddyRow)
        return;
    // The sheet keeps its buddy by name, taken now: the rows may be rebuilt while it is open.
    const QString username = indexPath.data(UsernameRole).toString();
    // An empty name or the member's own row opens no sheet.
    if (username.isEmpty() || isSelf(username))
        return;
    showSheet(username);
}

void BuddyListController::blockBuddy(const QString &username, const QString &doneHint)
{
    if (m_busy)
        return;
    setBusy(true);
    // The buddy leaves the list when the service reports the changed block list.
    MessagingClient::shared()->setBlocked(username, true, this, [this, doneHint](const MessagingStatus &error) {
        setBusy(false);
        if (error)
            showHint(error->description);
        else if (!doneHint.isEmpty())
            showHint(doneHint);
    });
}
