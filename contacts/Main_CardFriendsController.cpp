#include "contacts/Main_CardFriendsController.h"

#include "chat/ChatViewController.h"
#include "contacts/AddFriendViewController.h"
#include "contacts/ApplyViewController.h"
#include "contacts/BaseTableViewCell.h"
#include "contacts/GroupListViewController.h"
#include "contacts/UserProfileManager.h"
#include "contacts/UserProfileViewController.h"
#include "core/EMAlertView.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/RealtimeSearchUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/text/LetterSections.h"
#include "platform/text/Pinyin.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kSearchBarHeight = 44;

QString loginUsername()
{
    return MessagingClient::shared()->loginInfo().username;
}

QString displayName(const QString &username)
{
    return UserProfileManager::sharedInstance()->getNickNameWithUsername(username);
}

QStandardItem *rowItem(Main_CardFriendsController::RowKind kind, int section, int row, const QString &text = {})
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(int(kind), Main_CardFriendsController::KindRole);
    item->setData(section, Main_CardFriendsController::SectionRole);
    item->setData(row, Main_CardFriendsController::RowRole);
    if (kind == Main_CardFriendsController::BuddyRow)
        item->setData(text, Main_CardFriendsController::UsernameRole);
    return item;
}

int kindOf(const QModelIndex &index)
{
    return index.data(Main_CardFriendsController::KindRole).toInt();
}
} // namespace

Main_CardFriendsController::Main_CardFriendsController(QObject *parent)
    : ViewController(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
    // Listens for as long as the tab bar keeps the page, shown or not.
    connect(MessagingClient::shared(), &MessagingClient::blockListChanged, this, [this] { reloadDataSource(); });
}

Main_CardFriendsController::~Main_CardFriendsController() = default;

void Main_CardFriendsController::viewDidLoad()
{
    setTitle(QStringLiteral("通讯录"));
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("fanhui"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);
    auto *add = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("add"))));
    add->setAction(this, [this] { addFriendAction(); });
    navigationItem()->setRightBarButtonItem(add);
    m_barItems = {back, add};

    QWidget *root = view();
    root->setStyleSheet(QStringLiteral("background: white;"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_searchBar = new EMSearchBar(root);
    m_searchBar->setFixedHeight(kSearchBarHeight);
    m_searchBar->setPlaceholder(Localization::text("search"));
    layout->addWidget(m_searchBar);

    m_tableView = new QTableView(root);
    m_tableView->setObjectName(QStringLiteral("CardFriendsTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: white; }"));
    TouchScrolling::makePlainList(m_tableView, 0);
    TouchScrolling::enable(m_tableView);
    layout->addWidget(m_tableView, 1);
    connect(m_tableView, &QTableView::clicked, this, &Main_CardFriendsController::rowTapped);
    connect(m_tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, &Main_CardFriendsController::ensureVisibleCells);

    m_indexBar = new SectionIndexBar(m_tableView);
    connect(m_indexBar, &SectionIndexBar::titleTapped, this, &Main_CardFriendsController::scrollToSectionTitle);

    m_swipe = new SwipeToDelete(m_tableView);
    m_swipe->setCanDelete([](const QModelIndex &index) { return kindOf(index) == BuddyRow; });
    m_swipe->setCommit([this](const QModelIndex &index) {
        commitSwipeRemoval(index.data(UsernameRole).toString());
    });

    m_slimeView = new PullRefreshView(m_tableView);
    connect(m_slimeView, &PullRefreshView::refreshRequested, this, [this] {
        // The rows change when the service reports the new list; the answer only ends the pull.
        MessagingClient::shared()->fetchBuddies(this, [this](const MessagingResult<QList<Buddy>> &) {
            if (m_slimeView)
                m_slimeView->endRefresh();
        });
    });

    setUpSearch();
    reloadDataSource();
    redraw();
    UserProfileManager::sharedInstance()->loadUserProfileInBackgroundWithBuddy(m_contactsSource, true);
}

void Main_CardFriendsController::setUpSearch()
{
    m_searchController = new EMSearchDisplayController(m_searchBar, this);
    m_searchController->setCellForRowAtIndexPathCompletion([this](QTableView *, const QModelIndex &index) -> QWidget * {
        auto *cell = new BaseTableViewCell;
        cell->setImage(ImageLibrary::named(QStringLiteral("chatListCellHead")));
        cell->setUsername(m_searchController->resultsSource().value(index.row()).toString());
        return cell;
    });
    m_searchController->setHeightForRowAtIndexPathCompletion([](QTableView *, const QModelIndex &) { return kRowHeight; });
    m_searchController->setDidSelectRowAtIndexPathCompletion([this](QTableView *, const QModelIndex &index) {
        openChat(m_searchController->resultsSource().value(index.row()).toString(), true);
    });
    connect(m_searchBar, &EMSearchBar::textDidBeginEditing, this, [this] { m_searchBar->setShowsCancelButton(true, true); });
    connect(m_searchBar, &EMSearchBar::searchButtonClicked, this, [this] { m_searchBar->resignFirstResponder(); });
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
    connect(m_searchBar, &EMSearchBar::cancelButtonClicked, this, [this] {
        m_searchBar->setText(QString());
        RealtimeSearchUtil::currentUtil()->realtimeSearchStop();
        m_searchBar->resignFirstResponder();
        m_searchBar->setShowsCancelButton(false, true);
        m_searchController->setActive(false);
    });
}

void Main_CardFriendsController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    reloadApplyView();
}

void Main_CardFriendsController::didClose()
{
    // The page lives on with the tab bar; a sheet or pull left open ends with the screen.
    if (m_slimeView)
        m_slimeView->endRefresh();
}

void Main_CardFriendsController::reloadDataSource()
{
    m_contactsSource.clear();
    const QStringList blocked = MessagingClient::shared()->blockedUsers();
    for (const Buddy &buddy : MessagingClient::shared()->buddies()) {
        if (!blocked.contains(buddy.username) && !m_contactsSource.contains(buddy.username))
            m_contactsSource.append(buddy.username);
    }
    const QString self = loginUsername();
    if (!self.isEmpty() && !m_contactsSource.contains(self))
        m_contactsSource.append(self);
    m_dataSource = sortDataArray(m_contactsSource);
    scheduleRedraw();
}

QList<QStringList> Main_CardFriendsController::sortDataArray(const QStringList &usernames)
{
    m_sectionTitles = Pinyin::sectionTitles();
    // Only the first letter of the display name's pinyin files and orders; an empty pinyin
    // files under "#".
    return LetterSections::file(
        usernames, [](const QString &username) { return Pinyin::pinyinFromChineseString(displayName(username)); },
        LetterSections::byInitial<QString>);
}

QStringList Main_CardFriendsController::indexTitles() const
{
    return LetterSections::nonEmptyTitles(m_dataSource);
}

void Main_CardFriendsController::reloadApplyView()
{
    if (!isViewLoaded())
        return;
    const auto count = int(ApplyViewController::shareController()->dataSource().size());
    QLabel *badge = m_unapplyCountLabel;
    if (!badge)
        return;
    if (count == 0) {
        badge->hide();
        return;
    }
    const QString text = QString::number(count);
    badge->setText(text);
    const int textWidth = QFontMetrics(badge->font()).boundingRect(QRect(0, 0, 50, 20), Qt::AlignCenter, text).width();
    badge->setGeometry(36, 5, std::clamp(textWidth, 20, 50), 20);
    badge->show();
}

void Main_CardFriendsController::reloadGroupView()
{
    reloadApplyView();
    if (m_groupController)
        m_groupController->reloadDataSource();
}

void Main_CardFriendsController::scheduleRedraw()
{
    if (!isViewLoaded() || m_redrawScheduled)
        return;
    m_redrawScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_redrawScheduled)
            redraw();
    }, Qt::QueuedConnection);
}

void Main_CardFriendsController::redraw()
{
    m_redrawScheduled = false;
    if (!m_tableView)
        return;
    m_swipe->hideDeleteButton();
    m_model->clear();
    m_model->setColumnCount(1);
    QList<QStandardItem *> rows;
    rows.append(rowItem(NewFriendsRow, 0, 0, Localization::text("title.apply")));
    rows.append(rowItem(GroupsRow, 0, 1, Localization::text("title.group")));
    for (qsizetype group = 0; group < m_dataSource.size(); ++group) {
        const QStringList &members = m_dataSource.at(group);
        if (members.isEmpty())
            continue;
        rows.append(rowItem(HeaderRow, int(group) + 1, -1, m_sectionTitles.value(group)));
        for (qsizetype row = 0; row < members.size(); ++row)
            rows.append(rowItem(BuddyRow, int(group) + 1, int(row), members.at(row)));
    }
    for (QStandardItem *item : rows)
        m_model->appendRow(item);
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_tableView->setRowHeight(row, kindOf(m_model->index(row, 0)) == HeaderRow ? kHeaderHeight : kRowHeight);
    m_indexBar->setTitles(indexTitles());
    ensureVisibleCells();
    reloadApplyView();
}

void Main_CardFriendsController::scrollToSectionTitle(const QString &title)
{
    const int row = rowOfSectionHeader(title);
    if (row >= 0)
        m_tableView->scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtTop);
}

int Main_CardFriendsController::rowOfUsername(const QString &username) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (kindOf(index) == BuddyRow && index.data(UsernameRole).toString() == username)
            return row;
    }
    return -1;
}

int Main_CardFriendsController::rowOfSectionHeader(const QString &title) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (kindOf(index) == HeaderRow && index.data(Qt::DisplayRole).toString() == title)
            return row;
    }
    return -1;
}

// Rows get their widgets when they come into view: a list of thousands makes a screenful.
void Main_CardFriendsController::ensureVisibleCells()
{
    if (!m_tableView || m_model->rowCount() == 0)
        return;
    const int first = qMax(0, m_tableView->rowAt(0));
    int last = m_tableView->rowAt(qMax(m_tableView->viewport()->height(), 600) - 1);
    if (last < 0)
        last = m_model->rowCount() - 1;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (!m_tableView->indexWidget(index))
            m_tableView->setIndexWidget(index, makeCell(row));
    }
}

QWidget *Main_CardFriendsController::makeCell(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    const int kind = kindOf(index);
    if (kind == HeaderRow)
        return SectionIndexBar::makeHeader(index.data().toString());
    auto *cell = new BaseTableViewCell;
    if (kind == NewFriendsRow) {
        cell->setImage(ImageLibrary::named(QStringLiteral("newFriends")));
        cell->textLabel()->setText(Localization::text("title.apply"));
        m_unapplyCountLabel = new QLabel(cell);
        m_unapplyCountLabel->setObjectName(QStringLiteral("unapplyCountLabel"));
        m_unapplyCountLabel->setAlignment(Qt::AlignCenter);
        m_unapplyCountLabel->setFont(TextLayout::systemFont(11));
        m_unapplyCountLabel->setStyleSheet(
            QStringLiteral("QLabel { background: red; color: white; border-radius: 10px; }"));
        m_unapplyCountLabel->setGeometry(36, 5, 20, 20);
        m_unapplyCountLabel->hide();
        reloadApplyView();
        return cell;
    }
    if (kind == GroupsRow) {
        cell->setImage(ImageLibrary::named(QStringLiteral("groupPrivateHeader")));
        cell->setUsername(Localization::text("title.group"));
    } else {
        cell->setImage(ImageLibrary::named(QStringLiteral("chatListCellHead")));
        cell->setUsername(index.data(UsernameRole).toString());
    }
    cell->setIndexPath(index);
    cell->setDelegate(this);
    return cell;
}

void Main_CardFriendsController::rowTapped(const QModelIndex &index)
{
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
        if (m_groupController) {
            m_groupController->reloadDataSource();
        } else {
            m_groupController = new GroupListViewController;
            m_groupHold = m_groupController->hold();
        }
        navigation->pushViewController(m_groupController, true);
        break;
    case BuddyRow: {
        m_lastTapped = index.data(UsernameRole).toString();
        auto *profile = new UserProfileViewController(m_lastTapped);
        profile->setUserProfileDelegate(this);
        navigation->pushViewController(profile, true);
        break;
    }
    default:
        break;
    }
}

bool Main_CardFriendsController::isSelf(const QString &username) const
{
    const QString self = loginUsername();
    return !self.isEmpty() && self == username;
}

void Main_CardFriendsController::showPrompt(const char *messageKey)
{
    EMAlertView::showAlertWithTitle(Localization::text("prompt"), Localization::text(messageKey), {},
                                    Localization::text("ok"), {});
}

void Main_CardFriendsController::openChat(const QString &username, bool animated)
{
    if (isSelf(username)) {
        showPrompt("friend.notChatSelf");
        return;
    }
    if (animated && m_searchBar)
        m_searchBar->resignFirstResponder();
    NavigationController *navigation = navigationController();
    if (!navigation || username.isEmpty())
        return;
    auto *chat = new ChatViewController(username, false);
    chat->setTitle(displayName(username));
    navigation->pushViewController(chat, animated);
}

void Main_CardFriendsController::callBackUserProfileViewControllerToChat()
{
    openChat(m_lastTapped, false);
}

void Main_CardFriendsController::addFriendAction()
{
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(new AddFriendViewController, true);
}

void Main_CardFriendsController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void Main_CardFriendsController::setBusy(bool busy)
{
    m_busy = busy;
    for (const QPointer<BarButtonItem> &item : std::as_const(m_barItems)) {
        if (item)
            item->setEnabled(!busy);
    }
    if (busy)
        showHudInView(view(), Localization::text("wait"));
    else
        hideHud();
}

void Main_CardFriendsController::commitSwipeRemoval(const QString &username)
{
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
        MessagingClient::shared()->removeConversations({username}, true);
        m_contactsSource.removeAll(username);
        for (QStringList &group : m_dataSource)
            group.removeAll(username);
        // Its letter keeps its header until the next rebuild.
        const int row = rowOfUsername(username);
        if (row >= 0)
            m_model->removeRow(row);
        ensureVisibleCells();
    });
}

void Main_CardFriendsController::cellImageViewLongPressAtIndexPath(const QModelIndex &indexPath)
{
    if (m_busy || kindOf(indexPath) != BuddyRow)
        return;
    const QString username = indexPath.data(UsernameRole).toString();
    if (username.isEmpty() || isSelf(username))
        return;
    // The sheet keeps its buddy by name: the rows may be rebuilt while it is open.
    auto *sheet = new ActionSheet(QString(), Localization::text("cancel"), Localization::text("friend.remove"),
                                  {Localization::text("friend.block")});
    const int removeIndex = sheet->destructiveButtonIndex();
    const int blockIndex = removeIndex + 1;
    sheet->setHandler(this, [this, username, removeIndex, blockIndex](int index) {
        if (index == removeIndex)
            removeBuddy(username);
        else if (index == blockIndex)
            blockBuddy(username);
    });
    sheet->showOn();
}

void Main_CardFriendsController::removeBuddy(const QString &username)
{
    if (m_busy)
        return;
    setBusy(true);
    // The service reports the changed list to the tab bar, which rebuilds this page.
    MessagingClient::shared()->removeBuddy(username, this, [this](const MessagingStatus &error) {
        setBusy(false);
        if (error)
            showHint(error->description);
    });
}

void Main_CardFriendsController::blockBuddy(const QString &username)
{
    if (m_busy)
        return;
    setBusy(true);
    // The buddy leaves the list when the service reports the changed block list.
    MessagingClient::shared()->setBlocked(username, true, this, [this](const MessagingStatus &error) {
        setBusy(false);
        showHint(error ? error->description : QStringLiteral("已加入黑名单"));
    });
}
