/*
 * Runs the Messages tab: two service buttons, a row that appears while disconnected, a section
 * header and a table of conversations sorted newest first. Service and profile notifications, or a
 * pull on the table, call refreshDataSource, which merges them into one queued reload. The reload
 * loads and sorts the conversations, hands them to ChatListModel and fills a ChatListCell for each
 * row on screen. Search turns the same conversations into chatter/name maps, matches them by name
 * and fills its result cells from the current list. A click opens a chat screen in the navigation
 * stack. Notifications are connected only between viewWillAppear and viewWillDisappear or close.
 */
#include "chat/ChatListViewController.h"

#include "chat/ChatListCell.h"
#include "chat/ChatListModel.h"
#include "chat/ChatViewController.h"
#include "chat/ConvertToCommonEmoticonsHelper.h"
#include "chat/EMChatFileBubbleView.h"
#include "chat/NSDateCategory.h"
#include "chat/RobotChatViewController.h"
#include "core/ContactName.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/RealtimeSearchUtil.h"
#include "core/RobotManager.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"

#include <QDebug>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kGroupSubject = QStringLiteral("groupSubject");
const QString kIsPublic = QStringLiteral("isPublic");
const QColor kOddRow(246, 246, 246);

MessagingClient *messaging()
{
    return MessagingClient::shared();
}

// A conversation with no latest message gets stamp 0, so the newest-first sort puts it after every
// dated conversation.
qint64 stampOf(const Conversation &conversation)
{
    return conversation.latestMessage ? conversation.latestMessage->timestamp : 0;
}

QPushButton *makeHeaderButton(const QString &title, const QString &image, QWidget *parent)
{
    auto *button = new QPushButton(QIcon(ImageLibrary::named(image)), title, parent);
    button->setFont(TextLayout::systemFont(16));
    button->setIconSize(QSize(50, 50));
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { color: black; background: white; border: none; text-align: left;"
                                         " padding-left: 10px; }"));
    button->setFixedHeight(60);
    button->setMinimumWidth(60);
    return button;
}
} // namespace

ChatListViewController::ChatListViewController(QObject *parent)
    : ViewController(parent)
    , m_model(new ChatListModel(this))
{
}

ChatListViewController::~ChatListViewController()
{
    unregisterNotifications();
}

const QList<Conversation> &ChatListViewController::dataSource() const
{
    return m_model->conversations();
}

void ChatListViewController::viewDidLoad()
{
    setTitle(QStringLiteral("消息"));
    // Before the first load, each conversation with no latest message and each chatroom
    // conversation is removed through the messaging client.
    removeEmptyConversationsFromDB();

    QWidget *root = view();
    m_searchBar = new EMSearchBar(root);
    QVBoxLayout *column = m_searchBar->headColumnOf(root);
    m_searchBar->setBackgroundColor(QColor::fromRgbF(0.747f, 0.756f, 0.751f));

    m_systemView = new QWidget(root);
    m_systemView->setObjectName(QStringLiteral("systemView"));
    m_systemView->setFixedHeight(kSystemViewHeight);
    auto *buttons = new QVBoxLayout(m_systemView);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    QPushButton *system = makeHeaderButton(QStringLiteral("系统消息"), QStringLiteral("custom_xt"), m_systemView);
    system->setObjectName(QStringLiteral("systemButton"));
    QPushButton *custom =
        makeHeaderButton(QStringLiteral("Velmora客服"), QStringLiteral("custom_pm"), m_systemView);
    custom->setObjectName(QStringLiteral("customButton"));
    // The border rule goes after the shared rule in the same sheet, so of the two header buttons
    // only this one gets a border.
    custom->setStyleSheet(custom->styleSheet() + QStringLiteral("QPushButton { border: 0.5px solid #ececec; }"));
    buttons->addWidget(system);
    buttons->addWidget(custom);
    connect(system, &QPushButton::clicked, this, [this] { systemButtonClick(); });
    connect(custom, &QPushButton::clicked, this, [this] { customButtonClick(); });
    column->addWidget(m_systemView);

    m_networkStateView = new QWidget(root);
    m_networkStateView->setObjectName(QStringLiteral("networkStateView"));
    m_networkStateView->setFixedHeight(44);
    m_networkStateView->setAttribute(Qt::WA_StyledBackground, true);
    m_networkStateView->setStyleSheet(QStringLiteral("#networkStateView { background: rgba(255, 199, 199, 128); }"));
    auto *failIcon = new PlainLabel(m_networkStateView);
    failIcon->setPixmap(ImageLibrary::named(QStringLiteral("messageSendFail"), QSize(20, 20)));
    failIcon->setGeometry(10, 12, 20, 20);
    auto *networkLabel = new PlainLabel(Localization::text("network.disconnection"), m_networkStateView);
    networkLabel->setObjectName(QStringLiteral("networkLabel"));
    networkLabel->setFont(TextLayout::systemFont(15));
    networkLabel->setStyleSheet(QStringLiteral("color: gray; background: transparent;"));
    auto *networkRow = new QHBoxLayout(m_networkStateView);
    networkRow->setContentsMargins(35, 0, 10, 0);
    networkRow->addWidget(networkLabel);
    // isConnect or networkChanged may run before the view exists; they store only the flag, and
    // the stored flag is applied here.
    m_networkStateView->setVisible(m_networkStateRow);
    column->addWidget(m_networkStateView);

    auto *sectionHeader = new PlainLabel(QStringLiteral("聊天记录"), root);
    sectionHeader->setObjectName(QStringLiteral("sectionHeader"));
    sectionHeader->setFixedHeight(kSectionHeaderHeight);
    sectionHeader->setFont(TextLayout::systemFont(14));
    sectionHeader->setStyleSheet(QStringLiteral("background: #ececec; color: #454545; padding-left: 10px;"));
    column->addWidget(sectionHeader);

    // The table fills what is left, so its last row can be scrolled into view.
    m_tableView = new QTableView(root);
    m_tableView->setObjectName(QStringLiteral("chatListTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: white; color: transparent; }"));
    TouchScrolling::makePlainList(m_tableView, ChatListCell::kRowHeight);
    TouchScrolling::enable(m_tableView);
    column->addWidget(m_tableView, 1);
    // Pressing lights the row up. The click handler and the release or drag handlers turn it off
    // again.
    connect(m_tableView, &QTableView::pressed, this, [this](const QModelIndex &index) {
        if (ChatListCell *cell = cellForRow(index.row()))
            cell->setHighlighted(true);
    });
    connect(m_tableView, &QTableView::clicked, this, [this](const QModelIndex &index) {
        m_tableView->clearSelection();
        if (ChatListCell *cell = cellForRow(index.row()))
            cell->setHighlighted(false);
        // value() gives a default Conversation for a row that no longer exists, and
        // openConversation returns early on its empty id.
        const Conversation conversation = dataSource().value(index.row());
        QString title;
        if (conversation.type == ChatType::Single) {
            title = ContactName::of(conversation.conversationId);
        } else {
            // For a group, the subject cached in ext comes first, then the subject from the
            // client's group list (a later match overrides an earlier one), and the id as the last
            // resort.
            title = conversation.ext.value(kGroupSubject).toString();
            if (title.isEmpty()) {
                for (const MessagingGroup &group : messaging()->groups()) {
                    if (group.groupId == conversation.conversationId)
                        title = group.subject;
                }
            }
            if (title.isEmpty())
                title = conversation.conversationId;
        }
        openConversation(conversation, title, false);
    });
    // Scrolling and inserted rows bring rows on screen that have no cell yet.
    connect(m_tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillVisibleCells(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { fillVisibleCells(); });

    m_swipe = new SwipeToDelete(m_tableView);
    // Any row can be swiped away; committing the swipe removes the conversation from the store and
    // from the model.
    m_swipe->setCanDelete([](const QModelIndex &) { return true; });
    m_swipe->setCommit([this](const QModelIndex &index) { deleteRow(index.row()); });

    m_slimeView = new PullRefreshView(m_tableView);
    connect(m_slimeView, &PullRefreshView::pullStarted, this, &ChatListViewController::unhighlightRows);
    connect(m_slimeView, &PullRefreshView::refreshRequested, this, [this] {
        // The pull only schedules a reload, so the refresh indicator ends before the list has
        // changed.
        refreshDataSource();
        m_slimeView->endRefresh();
    });

    m_searchController = new EMSearchDisplayController(m_searchBar, this);
    m_searchController->searchResultsTableView()->setShowGrid(false);
    m_searchController->setCellForRowAtIndexPathCompletion([this](QTableView *table, const QModelIndex &index) -> QWidget * {
        // A result cell is new on each request and is filled with writeExt false, so search never
        // writes group data back. A chatter missing from the list gives an empty cell.
        const QString chatter = m_searchController->resultsSource().value(index.row()).toMap().value(QStringLiteral("chatter")).toString();
        const std::optional<Conversation> conversation = conversationOf(chatter);
        auto *cell = new ChatListCell;
        if (conversation)
            fillCell(cell, *conversation, index.row(), table->viewport()->width(), false);
        return cell;
    });
    m_searchController->setHeightForRowAtIndexPathCompletion(
        [](QTableView *, const QModelIndex &) { return ChatListCell::kRowHeight; });
    m_searchController->setDidSelectRowAtIndexPathCompletion([this](QTableView *, const QModelIndex &index) {
        const QVariantMap result = m_searchController->resultsSource().value(index.row()).toMap();
        m_searchBar->resignFirstResponder();
        // The result's stored name becomes the chat title, and fromSearch leaves the chat without
        // this screen as its delegate.
        if (const std::optional<Conversation> conversation = conversationOf(result.value(QStringLiteral("chatter")).toString()))
            openConversation(*conversation, result.value(QStringLiteral("name")).toString(), true);
    });
    connect(m_searchBar, &EMSearchBar::textDidBeginEditing, this, [this] { m_searchBar->setShowsCancelButton(true, true); });
    connect(m_searchBar, &EMSearchBar::searchButtonClicked, this, [this] { m_searchBar->resignFirstResponder(); });
    connect(m_searchBar, &EMSearchBar::textDidChange, this, [this](const QString &text) { search(text); });
    connect(m_searchBar, &EMSearchBar::cancelButtonClicked, this, [this] {
        m_searchBar->setText(QString());
        // Cancel also stops any running realtime search, so no late results fill a closed search.
        RealtimeSearchUtil::currentUtil()->realtimeSearchStop();
        m_searchBar->resignFirstResponder();
        m_searchBar->setShowsCancelButton(false, true);
        m_searchController->setActive(false);
    });

    m_viewport = m_tableView->viewport();
    // Resizes and releases on the viewport are caught in eventFilter.
    m_viewport->installEventFilter(this);
    // Dragged, the rows scroll: none of them is pressed any more.
    connect(QScroller::scroller(m_viewport), &QScroller::stateChanged, this, [this](QScroller::State state) {
        if (state == QScroller::Dragging)
            unhighlightRows();
    });
    // The first load runs at once instead of waiting for the queued reload.
    reload();
}

bool ChatListViewController::eventFilter(QObject *watched, QEvent *event)
{
    // A new size shows other rows, and every row is laid out for the table's width.
    if (event->type() == QEvent::Resize && watched == m_viewport)
        fillVisibleCells();
    // A press lights its row up until the finger lifts, also when it became a drag or a pull
    // (which no click follows).
    if (event->type() == QEvent::MouseButtonRelease && watched == m_viewport)
        unhighlightRows();
    return ViewController::eventFilter(watched, event);
}

void ChatListViewController::unhighlightRows()
{
    // Row cells are index widgets, which the table places on its viewport, so every live cell is
    // found here.
    for (ChatListCell *cell : m_tableView->viewport()->findChildren<ChatListCell *>(Qt::FindDirectChildrenOnly))
        cell->setHighlighted(false);
}

void ChatListViewController::viewWillAppear(bool)
{
    // Refreshing before connecting picks up whatever changed while the screen was hidden, because
    // nothing listens then.
    refreshDataSource();
    registerNotifications();
}

void ChatListViewController::viewWillDisappear(bool)
{
    unregisterNotifications();
}

void ChatListViewController::didClose()
{
    unregisterNotifications();
    if (m_slimeView)
        m_slimeView->endRefresh();
}

void ChatListViewController::registerNotifications()
{
    // Dropping the old connections first keeps repeated appearances from connecting each signal
    // twice.
    unregisterNotifications();
    MessagingClient *service = messaging();
    const auto refresh = [this] { refreshDataSource(); };
    // usersChanged matters because askName in lookOf may fetch a nickname that a row then needs to
    // show.
    m_listening = {
        connect(service, &MessagingClient::unreadCountChanged, this, refresh),
        connect(service, &MessagingClient::groupListChanged, this, refresh),
        connect(UserProfileManager::sharedInstance(), &UserProfileManager::usersChanged, this, refresh),
        connect(service, &MessagingClient::offlineMessagesReceived, this, [this](const QList<Message> &messages) {
            qDebug().noquote() << Localization::text("message.endReceiveOffine") << messages.size();
            refreshDataSource();
        }),
    };
}

void ChatListViewController::unregisterNotifications()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_listening))
        disconnect(connection);
    m_listening.clear();
}

// --- the conversations

void ChatListViewController::refreshDataSource()
{
    // Calls made in the same event-loop pass merge. For example, unreadCountChanged followed by
    // groupListChanged schedules a single reload, because the flag is still set when the second
    // call arrives.
    hideHud();
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
}

void ChatListViewController::reload()
{
    // The flag is cleared before loading, so a notification raised during the reload schedules
    // another reload.
    m_refreshScheduled = false;
    m_model->setConversations(loadDataSource());
    fillVisibleCells();
    // Results on show are rows of these conversations: their digests and badges follow too, and
    // a conversation gone from the list (emptied and left, deleted) leaves them instead of
    // standing as an empty row.
    if (m_searchController && m_searchController->isActive()) {
        QVariantList &results = m_searchController->resultsSource();
        // Results whose chatter is no longer in the refreshed list are dropped before the results
        // table reloads.
        results.removeIf([this](const QVariant &result) {
            return !conversationOf(result.toMap().value(QStringLiteral("chatter")).toString());
        });
        m_searchController->reloadData();
    }
}

QList<Conversation> ChatListViewController::loadDataSource() const
{
    QList<Conversation> conversations = messaging()->conversations();
    // The sort is stable and newest first, so conversations with equal stamps keep the client's
    // order. For example, stamps 5, 0 and 9 come out as 9, 5, 0.
    std::stable_sort(conversations.begin(), conversations.end(),
                     [](const Conversation &a, const Conversation &b) { return stampOf(a) > stampOf(b); });
    return conversations;
}

void ChatListViewController::removeEmptyConversationsFromDB()
{
    QStringList gone;
    for (const Conversation &conversation : messaging()->conversations()) {
        if (!conversation.latestMessage || conversation.type == ChatType::Chatroom)
            gone.append(conversation.conversationId);
    }
    if (!gone.isEmpty())
        messaging()->removeConversations(gone, true);
}

std::optional<Conversation> ChatListViewController::conversationOf(const QString &chatter) const
{
    for (const Conversation &conversation : dataSource()) {
        if (conversation.conversationId == chatter)
            return conversation;
    }
    return std::nullopt;
}

QString ChatListViewController::lastMessageTimeByConversation(const Conversation &conversation)
{
    // A conversation without a latest message shows no time.
    if (!conversation.latestMessage)
        return {};
    return NSDateCategory::formattedTimeFromTimeInterval(conversation.latestMessage->timestamp);
}

qint64 ChatListViewController::unreadMessageCountByConversation(const Conversation &conversation)
{
    return conversation.unreadCount;
}

QString ChatListViewController::subTitleMessageByConversation(const Conversation &conversation)
{
    // The digest comes from the last body of the latest message; a message with no bodies gives an
    // empty digest.
    if (!conversation.latestMessage || conversation.latestMessage->bodies.isEmpty())
        return {};
    const Message &message = *conversation.latestMessage;
    const MessageBody &body = message.bodies.last();
    switch (body.kind) {
    case BodyKind::Text:
        // A robot menu message shows the robot's own digest instead of its raw text.
        if (RobotManager::isRobotMenuMessage(message))
            return RobotManager::getRobotMenuMessageDigest(message);
        return ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(body.text);
    case BodyKind::Image:
        return Localization::text("message.image1");
    case BodyKind::Video:
        return Localization::text("message.video1");
    case BodyKind::Location:
        return Localization::text("message.location1");
    case BodyKind::Voice:
        return Localization::text("message.voice1");
    case BodyKind::File:
        // A file the bubble view would not show also gets no digest.
        return EMChatFileBubbleView::shows(body) ? Localization::text("message.file") : QString();
    default:
        return {};
    }
}

QString ChatListViewController::showName(const Conversation &conversation)
{
    switch (conversation.type) {
    case ChatType::Single:
        return ContactName::of(conversation.conversationId);
    case ChatType::Group:
        // A group whose ext holds a subject uses it even when it is empty; chatrooms and other
        // types fall back to the id.
        if (conversation.ext.contains(kGroupSubject))
            return conversation.ext.value(kGroupSubject).toString();
        return conversation.conversationId;
    default:
        return conversation.conversationId;
    }
}

// --- rows

ChatListViewController::RowLook ChatListViewController::lookOf(const Conversation &conversation, bool writeExt)
{
    if (conversation.type == ChatType::Single) {
        // Asked first: the question fills the robot cache from the service when it is empty.
        RobotManager *robots = RobotManager::sharedInstance();
        const QString &chatter = conversation.conversationId;
        // A robot gets its nickname. Any other chatter is passed as the bare id, which the cell
        // turns into the cached nickname when it lays out.
        if (robots->isRobotWithUsername(chatter))
            return {robots->getRobotNickWithUsername(chatter), QStringLiteral("chatListCellHead")};
        // Asks the profile manager for the name; when it arrives, usersChanged refreshes the list.
        UserProfileManager::sharedInstance()->askName(chatter);
        return {chatter, QStringLiteral("chatListCellHead")};
    }
    const QVariantMap &ext = conversation.ext;
    // Once both keys are cached in ext, list rows skip the group-list scan; search rows always
    // scan.
    if (writeExt && ext.contains(kGroupSubject) && ext.contains(kIsPublic)) {
        return {ext.value(kGroupSubject).toString(),
                ext.value(kIsPublic).toBool() ? QStringLiteral("groupPublicHeader") : QStringLiteral("groupPrivateHeader")};
    }
    // The first group with this id decides the name and the placeholder.
    for (const MessagingGroup &group : messaging()->groups()) {
        if (group.groupId != conversation.conversationId)
            continue;
        if (writeExt) {
            // Kept with the conversation, so the row keeps its name after the group has gone.
            QVariantMap cached = ext;
            cached.insert(kGroupSubject, group.subject);
            cached.insert(kIsPublic, group.isPublic);
            // Written only from list rows, so a row that already has both keys is not written
            // again on the next fill.
            messaging()->setConversationExt(conversation.conversationId, cached);
        }
        return {group.subject, group.isPublic ? QStringLiteral("groupPublicHeader") : QStringLiteral("groupPrivateHeader")};
    }
    // With no cached data and no matching group, the row shows the id with the public-group
    // placeholder.
    return {conversation.conversationId, QStringLiteral("groupPublicHeader")};
}

void ChatListViewController::fillCell(ChatListCell *cell, const Conversation &conversation, int row, int width,
                                      bool writeExt)
{
    const RowLook look = lookOf(conversation, writeExt);
    cell->setName(look.name);
    cell->setPlaceholderImage(ImageLibrary::named(look.placeholder));
    cell->setDetailMsg(subTitleMessageByConversation(conversation));
    cell->setTime(lastMessageTimeByConversation(conversation));
    cell->setUnreadCount(unreadMessageCountByConversation(conversation));
    // Rows 1, 3, 5 and so on get the light grey stripe, and the other rows stay white.
    cell->setContentBackground(row % 2 == 1 ? kOddRow : QColor(Qt::white));
    cell->layoutSubviews(width);
}

ChatListCell *ChatListViewController::cellForRow(int row) const
{
    if (!m_tableView)
        return nullptr;
    return qobject_cast<ChatListCell *>(m_tableView->indexWidget(m_model->index(row, 0)));
}

// Only rows on screen hold a cell; a cell stays with its row and is filled again on changes.
void ChatListViewController::fillVisibleCells()
{
    if (!m_tableView || m_model->rowCount() == 0)
        return;
    // Keeping the height at least 1 stops the rowAt query below from asking about y = -1.
    const int height = qMax(m_tableView->viewport()->height(), 1);
    // rowAt returns -1 for a point outside every row, so the first row is clamped to 0.
    const int first = qMax(0, m_tableView->rowAt(0));
    int last = m_tableView->rowAt(height - 1);
    if (last < 0)
        last = qMin(m_model->rowCount() - 1, first + height / ChatListCell::kRowHeight + 1);
    const int width = m_tableView->viewport()->width();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        auto *cell = qobject_cast<ChatListCell *>(m_tableView->indexWidget(index));
        if (!cell) {
            cell = new ChatListCell;
            // The table takes the new cell as this row's index widget, and it stays with the row
            // until the row is removed.
            m_tableView->setIndexWidget(index, cell);
        }
        fillCell(cell, dataSource().at(row), row, width, true);
    }
}

void ChatListViewController::openConversation(const Conversation &conversation, const QString &title, bool fromSearch)
{
    NavigationController *navigation = navigationController();
    if (!navigation || conversation.conversationId.isEmpty())
        return;
    // chatFor picks the screen type for this conversation; a robot chat keeps its own title.
    ChatViewController *chat = RobotChatViewController::chatFor(conversation.conversationId, conversation.type);
    if (!qobject_cast<RobotChatViewController *>(chat))
        chat->setTitle(title);
    // A chat opened from a search result names its members from the profile cache alone.
    if (!fromSearch)
        chat->setDelelgate(this);
    navigation->pushViewController(chat, true);
}

std::optional<QString> ChatListViewController::avatarWithChatter(const QString &)
{
    return std::nullopt;
}

std::optional<QString> ChatListViewController::nickNameWithChatter(const QString &chatter)
{
    return chatter;
}

void ChatListViewController::deleteRow(int row)
{
    const Conversation conversation = dataSource().value(row);
    if (conversation.conversationId.isEmpty())
        return;
    // The conversation leaves the store before the model, and the visible cells are refilled
    // because the rows below move up and their stripe colour changes with their new parity.
    messaging()->removeConversations({conversation.conversationId}, true);
    m_model->removeConversation(row);
    fillVisibleCells();
}

// --- search

void ChatListViewController::search(const QString &text)
{
    QVariantList source;
    source.reserve(dataSource().size());
    // Each entry pairs the id with the shown name, so a single chat is matched by its contact name
    // and a group by its cached subject.
    for (const Conversation &conversation : dataSource())
        source.append(QVariantMap{{QStringLiteral("chatter"), conversation.conversationId},
                                  {QStringLiteral("name"), showName(conversation)}});
    // The search matches on the "name" field, and this screen is the context object for the
    // callback that delivers the results.
    RealtimeSearchUtil::currentUtil()->realtimeSearch(
        source, text, [](const QVariant &entry) { return entry.toMap().value(QStringLiteral("name")).toString(); }, this,
        [this](const QVariantList &results) { showResults(results); });
}

void ChatListViewController::showResults(const QVariantList &results)
{
    if (!m_searchController)
        return;
    // The new results replace the old ones completely.
    m_searchController->resultsSource() = results;
    m_searchController->reloadData();
}

// --- connection

void ChatListViewController::isConnect(bool connected)
{
    // The row shows while the client reports no connection.
    showNetworkStateRow(!connected);
}

void ChatListViewController::networkChanged(ConnectionState state)
{
    // Only the Disconnected state shows the row; every other state hides it.
    showNetworkStateRow(state == ConnectionState::Disconnected);
}

void ChatListViewController::showNetworkStateRow(bool shown)
{
    m_networkStateRow = shown;
    if (m_networkStateView)
        m_networkStateView->setVisible(shown);
}

// --- header buttons

void ChatListViewController::systemButtonClick()
{
    // Both header buttons push their screen onto this tab's navigation stack through the screen
    // directory.
    ScreenDirectory::push(navigationController(), Screen::SystemMessages{});
}

void ChatListViewController::customButtonClick()
{
    ScreenDirectory::push(navigationController(), Screen::CustomServiceList{});
}
