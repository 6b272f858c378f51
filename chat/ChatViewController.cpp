// The chat screen's set-up, life cycle, rows and history; its other concerns are in ChatViewController*.cpp.

#include "chat/ChatViewController.h"

#include "chat/ChatMessageQueue.h"
#include "chat/ChatViewControllerParts.h"
#include "chat/DXChatBarMoreView.h"
#include "chat/DXMessageToolBar.h"
#include "chat/EMCDDeviceManager.h"
#include "chat/EMChatTimeCell.h"
#include "chat/EMChatViewCell.h"
#include "chat/MessageModelManager.h"
#include "chat/NSDateCategory.h"
#include "core/UserProfileEntity.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/LongPressRecognizer.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/TableView.h"

#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>

#include <limits>

namespace {
// The root view and the table's viewport both paint this colour, so no seam shows between them.
const QColor kBackground(248, 248, 248);
// Two messages more than a minute apart, in either direction, get a time row between them; with a
// tag at 10:00:00, a message at 10:01:30 is 90000 ms later, over 60000, so it opens a new time
// row.
constexpr qint64 kTimeRowGapMs = 60000;
} // namespace

// How one sender is shown: the delegate's nickname and avatar, and the profile cache's entry. They
// are looked up on the main thread so that format can run on the worker without touching either.
struct ChatViewController::Naming {
    std::optional<QString> nickName;
    std::optional<QString> avatar;
    std::optional<UserProfileEntity> profile;
};

// rows mixes time strings and MessageModelPtr values; tag is the timestamp that opened the last
// time row, carried into the next batch so gaps are measured across batches.
struct ChatViewController::Formatted {
    QVariantList rows;
    std::optional<qint64> tag;
};

ChatViewController::ChatViewController(const QString &chatter, bool isGroup, QObject *parent)
    : ChatViewController(chatter, isGroup ? ChatType::Group : ChatType::Single, parent)
{
}

ChatViewController::ChatViewController(const QString &chatter, ChatType conversationType, QObject *parent)
    : ViewController(parent)
    , _messageQueue(new ChatMessageQueue(this))
{
    // Whatever the service returns, the conversation is then made to carry this chatter and this
    // type.
    m_conversation = MessagingClient::shared()->openConversation(chatter, conversationType);
    m_conversation.conversationId = chatter;
    m_conversation.type = conversationType;
    // Marking everything read while the screen is still being built drops the unread count before
    // the screen appears.
    MessagingClient::shared()->markAllRead(chatter);
}

ChatViewController::~ChatViewController()
{
    // The queue's worker may still format; it must not find the screen half gone.
    delete _messageQueue;
    _messageQueue = nullptr;
}

ChatType ChatViewController::messageType() const
{
    const int type = int(m_conversation.type);
    // A type value outside the enum's first three values reads as Single.
    return type >= 0 && type <= 2 ? ChatType(type) : ChatType::Single;
}

QString ChatViewController::loginName() const
{
    return MessagingClient::shared()->loginInfo().username;
}

bool ChatViewController::isMessageQueueIdle() const
{
    return _messageQueue->isIdle();
}

// --- set-up and life cycle

void ChatViewController::viewDidLoad()
{
    Application *application = Application::sharedApplication();
    // Coming back to the foreground re-formats every loaded message through the queue.
    connect(application, &Application::didBecomeActive, this, [this] { reloadData(); });

    QPalette palette = view()->palette();
    palette.setColor(QPalette::Window, kBackground);
    view()->setPalette(palette);
    view()->setAutoFillBackground(true);
    m_rootView = view();
    // The root view's filter catches resizes so the table and toolbar follow the view's size.
    m_rootView->installEventFilter(this);

    // The same delegate is cleared in didClose, so the device manager does not call a closed
    // screen.
    EMCDDeviceManager::sharedInstance()->setDelegate(this);
    listen();

    // Navigation bar.
    auto *backItem = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    backItem->setAction(this, [this] { back(); });
    navigationItem()->setLeftBarButtonItem(backItem);
    // Group chats get a details button; single chats and chatrooms get a button that removes all
    // messages.
    if (isChatGroup()) {
        auto *details = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("to_group_details_normal40"))));
        details->setObjectName(QStringLiteral("to_group_details_normal40"));
        details->setAction(this, [this] { showRoomContact(); });
        navigationItem()->setRightBarButtonItem(details);
    } else {
        auto *clear = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("delete"))));
        clear->setObjectName(QStringLiteral("delete"));
        clear->setAction(this, [this] { removeAllMessages(); });
        navigationItem()->setRightBarButtonItem(clear);
    }

    // These getters build their views on the first call; in this order the table exists before the
    // pull-refresh view placed on it, and both table and toolbar exist before layoutViews runs.
    tableView();
    slimeView();
    chatToolBar();
    layoutViews();

    // nowMs() + 1 lets the first page include a message stamped in this very millisecond; append
    // false makes the page replace the screen's rows.
    loadMoreMessagesFrom(nowMs() + 1, kPageSize, false);

    // Joining is needed only for a chatroom; a single chat instead fetches the other user's
    // profile in the background.
    if (m_conversation.type == ChatType::Chatroom)
        joinChatroom(chatter());
    else if (m_conversation.type == ChatType::Single)
        UserProfileManager::sharedInstance()->loadUserProfileInBackground({chatter()}, true);
}

void ChatViewController::listen()
{
    MessagingClient *service = MessagingClient::shared();
    connect(service, &MessagingClient::messageReceived, this, &ChatViewController::messageReceived);
    connect(service, &MessagingClient::offlineMessagesReceived, this, &ChatViewController::offlineMessagesReceived);
    connect(service, &MessagingClient::messageSent, this, &ChatViewController::messageSent);
    connect(service, &MessagingClient::readAckReceived, this, &ChatViewController::readAckReceived);
    connect(service, &MessagingClient::attachmentStateChanged, this, &ChatViewController::attachmentStateChanged);
    connect(service, &MessagingClient::commandMessageReceived, this, [this](const Message &message) {
        // Command messages show only a hint, and only for this conversation.
        if (message.conversationId == chatter())
            showHint(Localization::text("receiveCmd"));
    });
    connect(service, &MessagingClient::leftGroup, this,
            [this](const MessagingGroup &group) { groupLeft(group.groupId); });
    connect(service, &MessagingClient::groupUpdated, this, [this](const MessagingGroup &group, const MessagingStatus &error) {
        // A failed group update changes nothing on screen.
        if (!error)
            groupUpdated(group.groupId, group.subject);
    });
    connect(service, &MessagingClient::leftChatroom, this,
            [this](const MessagingChatroom &room, LeaveReason reason) { chatroomLeft(room, int(reason)); });
    connect(service, &MessagingClient::chatroomMemberJoined, this,
            [this](const MessagingChatroom &room, const QString &user) { chatroomMemberChanged(room, user, true); });
    connect(service, &MessagingClient::chatroomMemberLeft, this,
            [this](const MessagingChatroom &room, const QString &user) { chatroomMemberChanged(room, user, false); });
    connect(service, &MessagingClient::callStatusChanged, this, [this](const CallSession &, CallReason reason) {
        // A failed call stops voice playback only if the device manager is still playing.
        if (reason == CallReason::Failed && EMCDDeviceManager::sharedInstance()->isPlaying())
            stopAudioPlaying();
    });

    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->addObserver(this, QStringLiteral("RemoveAllMessages"), [this](const Notification &n) { removeAllMessages(&n); });
    center->addObserver(this, QStringLiteral("ExitGroup"), [this](const Notification &) { exitGroup(); });
    center->addObserver(this, QStringLiteral("insertCallMessage"), [this](const Notification &n) { insertCallMessage(n); });
    // No call notification covers or uncovers the screen: a call screen presented over it
    // covers it as any screen does (a call that fails to start covers nothing), and its end
    // uncovers only the screen it covered.
}

void ChatViewController::didClose()
{
    m_closed = true;
    // Every service and application connection to this screen is cut here, so later signals do not
    // reach a closed screen.
    disconnect(MessagingClient::shared(), nullptr, this, nullptr);
    disconnect(Application::sharedApplication(), nullptr, this, nullptr);
    NotificationCenter::defaultCenter()->removeObserver(this);
    EMCDDeviceManager *device = EMCDDeviceManager::sharedInstance();
    if (m_isPlayingAudio)
        stopAudioPlaying();
    device->setDelegate<ChatViewController>(nullptr);
    if (_menuController)
        _menuController->setMenuVisible(false);
    if (m_imagePicker)
        m_imagePicker->dismissViewControllerAnimated(false);

    // A kicked user has already left, so only a voluntary close leaves the room. The callback
    // captures the service and the room name, not this, so it can still remove the room's
    // conversation after the screen is gone, whatever the leave's status.
    if (m_conversation.type == ChatType::Chatroom && !m_isKicked) {
        const QString room = chatter();
        MessagingClient *service = MessagingClient::shared();
        service->leaveChatroom(room, service, [service, room](const MessagingStatus &) {
            service->removeConversations({room}, true);
        });
    }
}

TableView *ChatViewController::tableView()
{
    // Built once on first use; later calls return the same table.
    if (!m_tableView) {
        m_tableView = new TableView(view());
        m_tableView->setObjectName(QStringLiteral("ChatTable"));
        QPalette palette = m_tableView->viewport()->palette();
        palette.setColor(QPalette::Window, kBackground);
        m_tableView->viewport()->setPalette(palette);
        m_tableView->viewport()->setAutoFillBackground(true);
        m_tableView->setFrameShape(QFrame::NoFrame);
        m_rowsViewport = m_tableView->viewport();
        // The viewport's filter lets a press on the rows end editing.
        m_rowsViewport->installEventFilter(this);
        m_longPress = new LongPressRecognizer(m_tableView->viewport(), [this] { handleLongPress(); });
        m_tableView->setDataSource(this);
    }
    return m_tableView;
}

PullRefreshView *ChatViewController::slimeView()
{
    if (!m_slimeView) {
        // The pull-refresh view lives inside the table and asks for older messages.
        m_slimeView = new PullRefreshView(tableView());
        connect(m_slimeView, &PullRefreshView::refreshRequested, this, [this] {
            // The loaded page is formatted from no tag anyway, and applying an appended page sets
            // the tag from the newest loaded message.
            m_chatTagDate.reset();
            // An empty screen has no oldest message to page back from, so nothing loads.
            if (!m_messages.isEmpty()) {
                const Message &first = m_messages.first();
                // The oldest loaded message's timestamp and id mark where the older page must end.
                loadMoreMessagesFrom(first.timestamp, kPageSize, true, first.messageId);
            }
            // The spinner ends at once; the queued load applies later.
            m_slimeView->endRefresh();
        });
    }
    return m_slimeView;
}

DXMessageToolBar *ChatViewController::chatToolBar()
{
    if (!m_chatToolBar) {
        const QSize size = view()->size();
        // The toolbar starts at its default height, pinned to the bottom of the view's current
        // size.
        m_chatToolBar = new DXMessageToolBar(
            QRect(0, size.height() - DXMessageToolBar::defaultHeight(), size.width(), DXMessageToolBar::defaultHeight()),
            view());
        m_chatToolBar->setDelegate(this);
        // The more view's second argument is 1 for a group chat and 0 otherwise.
        auto *more = new DXChatBarMoreView(QRect(0, 46, m_chatToolBar->width(), 80), isChatGroup() ? 1 : 0);
        more->setAutoFillBackground(true);
        QPalette palette = more->palette();
        palette.setColor(QPalette::Window, QColor(240, 242, 247));
        more->setPalette(palette);
        more->setDelegate(this);
        m_chatToolBar->setMoreView(more);
    }
    return m_chatToolBar;
}

MenuController *ChatViewController::menuController()
{
    if (!_menuController)
        _menuController = new MenuController(this);
    return _menuController;
}

bool ChatViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rootView && event->type() == QEvent::Resize) {
        // Every resize of the root view lays out the table and toolbar again.
        layoutViews();
    } else if (watched == m_rowsViewport) {
        // A press on the rows ends editing.
        if (event->type() == QEvent::MouseButtonPress)
            keyBoardHidden();
    }
    // Events are only observed and always passed on, so presses still reach the rows.
    return ViewController::eventFilter(watched, event);
}

void ChatViewController::layoutViews()
{
    // Until both the table and the toolbar exist there is nothing to place.
    if (!m_tableView || !m_chatToolBar)
        return;
    const QSize size = view()->size();
    const int barHeight = m_chatToolBar->height();
    m_chatToolBar->setFrame(QRect(0, size.height() - barHeight, size.width(), barHeight));
    // The table fills everything above the bar; qMax keeps the height at zero when the bar is
    // taller than the view, e.g. a 300 view with a 340 bar gives 0, not -40.
    m_tableView->setGeometry(0, 0, size.width(), qMax(0, size.height() - barHeight));
}

void ChatViewController::didChangeFrameToHeight(int toHeight)
{
    const QSize size = view()->size();
    // The same layout, using the height the toolbar is moving to, and then the newest rows are
    // shown.
    m_tableView->setGeometry(0, 0, size.width(), qMax(0, size.height() - toHeight));
    scrollViewToBottom(false);
}

void ChatViewController::inputTextViewWillBeginEditing(QTextEdit *)
{
    // Clearing the menu items while the text view is editing keeps the message menu from appearing
    // over it.
    menuController()->setMenuItems({});
}

void ChatViewController::keyBoardHidden()
{
    if (m_chatToolBar)
        m_chatToolBar->endEditing();
}

void ChatViewController::viewWillAppear(bool)
{
    UserDefaults::standardUserDefaults()->setBool(false, kIsShowPicker);
    // When m_isScrollToBottom is false, this appearance keeps its scroll position and only re-arms
    // scrolling for the next appearance.
    if (m_isScrollToBottom)
        scrollViewToBottom(false);
    else
        m_isScrollToBottom = true;
    setIsInvisible(false);
}

void ChatViewController::viewWillDisappear(bool)
{
    // Leaving the screen marks everything read, so messages that came while it was open are not
    // counted as unread.
    MessagingClient::shared()->markAllRead(chatter());
    EMCDDeviceManager::sharedInstance()->disableProximitySensor();
    setIsInvisible(true);
}

void ChatViewController::setIsInvisible(bool invisible)
{
    m_invisible = invisible;
    // A hidden or closed screen sends no read acks.
    if (invisible || m_closed)
        return;
    // Only the loaded messages that shouldAckMessage accepts are acked, in one call.
    QList<Message> unacked;
    for (const Message &message : std::as_const(m_messages)) {
        if (shouldAckMessage(message, false))
            unacked << message;
    }
    if (!unacked.isEmpty())
        sendHasReadResponseForMessages(unacked);
    MessagingClient::shared()->markAllRead(chatter());
}

void ChatViewController::back()
{
    // Asking for one message before the largest timestamp tells whether the conversation holds any
    // message at all.
    const QList<Message> latest = MessagingClient::shared()->messagesBefore(chatter(), std::numeric_limits<qint64>::max(), 1);
    if (latest.isEmpty())
        MessagingClient::shared()->removeConversations({chatter()}, false);
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// --- rows and history

ChatViewController::NamingTable ChatViewController::namingFor(const QList<Message> &messages) const
{
    // One entry per distinct sender; single chats key by from, group and chatroom messages by
    // groupSender.
    NamingTable table;
    ChatViewControllerDelegate *delegate = delelgate();
    UserProfileManager *profiles = UserProfileManager::sharedInstance();
    for (const Message &message : messages) {
        const QString sender = message.chatType == ChatType::Single ? message.from : message.groupSender;
        if (table.contains(sender))
            continue;
        Naming naming;
        // Without a delegate, the nickname and avatar stay empty and only the profile cache names
        // the sender.
        if (delegate) {
            naming.nickName = delegate->nickNameWithChatter(sender);
            naming.avatar = delegate->avatarWithChatter(sender);
        }
        naming.profile = profiles->getUserProfileByUsername(sender);
        table.insert(sender, naming);
    }
    return table;
}

ChatViewController::Formatted ChatViewController::format(const QList<Message> &messages, std::optional<qint64> tag,
                                                         const NamingTable &naming)
{
    // Formatting starts from the tag handed in, so a batch continues the time rows of the rows
    // before it.
    Formatted formatted{{}, tag};
    for (const Message &message : messages) {
        // With no tag, the gap is measured from zero, so the first message of a batch opens with a
        // time row.
        const qint64 gap = message.timestamp - formatted.tag.value_or(0);
        if (gap > kTimeRowGapMs || gap < -kTimeRowGapMs) {
            formatted.rows << NSDateCategory::formattedTime(
                NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(double(message.timestamp)));
            formatted.tag = message.timestamp;
        }
        MessageModelPtr model = MessageModelManager::modelWithMessage(message);
        // The table is looked up by the model's username; a sender with no entry gets a default
        // Naming with no nickname, avatar or profile.
        const Naming names = naming.value(model->username);
        MessageModelManager::applyNamingRule(*model, names.nickName, names.avatar, names.profile);
        formatted.rows << QVariant::fromValue(model);
    }
    return formatted;
}

QVariantList ChatViewController::formatMessages(const QList<Message> &messages)
{
    // Synchronous and on the calling thread, unlike the queued loads; the screen's tag moves on to
    // the result's.
    Formatted formatted = format(messages, m_chatTagDate, namingFor(messages));
    m_chatTagDate = formatted.tag;
    return formatted.rows;
}

MessageModelPtr ChatViewController::namedModel(const Message &message) const
{
    MessageModelPtr model = MessageModelManager::modelWithMessage(message);
    // The same naming as formatting, for a single message rebuilt outside any batch.
    const Naming names = namingFor({message}).value(model->username);
    MessageModelManager::applyNamingRule(*model, names.nickName, names.avatar, names.profile);
    return model;
}

// Prepare reads the page and its names on the main thread, the worker formats it from no tag, and
// apply merges it: an appended page of older messages goes in front of the screen's rows,
// otherwise the page replaces them all.
void ChatViewController::loadMoreMessagesFrom(qint64 timestamp, int count, bool append, const QString &beforeMessageId)
{
    struct Page {
        QList<Message> messages;
        NamingTable naming;
    };
    _messageQueue->enqueue<Page, Formatted>(
        [this, timestamp, count, beforeMessageId] {
            Page page;
            page.messages = MessagingClient::shared()->messagesBefore(chatter(), timestamp, count, beforeMessageId);
            page.naming = namingFor(page.messages);
            return page;
        },
        [](const Page &page) { return format(page.messages, std::nullopt, page.naming); },
        [this, append](const Formatted &formatted) {
            QList<Message> page;
            QVariantList rows;
            // What came meanwhile (an arrival stored before its row was made) is shown once.
            QSet<QString> shown;
            // Only an appended page can meet rows already shown; a replacing page needs no check.
            if (append) {
                for (const Message &message : std::as_const(m_messages))
                    shown.insert(message.messageId);
            }
            for (const QVariant &row : formatted.rows) {
                const MessageModelPtr model = modelIn(row);
                if (model && shown.contains(model->messageId()))
                    continue;
                if (model)
                    page << model->message();
                rows << row;
            }
            // A time row left without its messages goes too.
            while (!rows.isEmpty() && !modelIn(rows.last()))
                rows.removeLast();
            // If every message of the page was already shown, nothing changes, not even the table.
            if (page.isEmpty())
                return;
            int kept = 0;
            if (append) {
                m_messages = page + m_messages;
                // When the screen starts with a time row and the page has one with the same text,
                // the screen's first one is dropped; e.g. two "10:05" rows meeting at the join
                // become one. The page's rows are searched from their end, so its last time row is
                // compared.
                if (!m_dataSource.isEmpty() && !modelIn(m_dataSource.first())) {
                    const QString seam = m_dataSource.first().toString();
                    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
                        if (!modelIn(*row) && row->toString() == seam) {
                            m_dataSource.removeFirst();
                            break;
                        }
                    }
                }
                // Counted after the seam removal, so kept is the number of rows that were already
                // on screen.
                kept = int(m_dataSource.size());
                m_dataSource = rows + m_dataSource;
                // The screen's newest messages are unchanged, so the tag goes back to the newest
                // loaded message.
                m_chatTagDate = m_messages.last().timestamp;
            } else {
                m_messages = page;
                m_dataSource = rows;
                m_chatTagDate = formatted.tag;
            }
            // The last row of the new page is scrolled to the top; e.g. 5 new rows in front of 20
            // kept rows gives 25 - 20 - 1 = 4. A replacing page has kept 0, so its last row is the
            // target.
            m_tableView->reloadData(int(m_dataSource.size()) - kept - 1, TableView::ScrollPosition::Top);
            // Only the new page's messages start downloading their attachments.
            for (const Message &message : std::as_const(page))
                downloadMessageAttachments(message);
            QList<Message> unacked;
            // Messages in the page that shouldAckMessage accepts are acked in one call.
            for (const Message &message : std::as_const(page)) {
                if (shouldAckMessage(message, false))
                    unacked << message;
            }
            if (!unacked.isEmpty())
                sendHasReadResponseForMessages(unacked);
        });
}

void ChatViewController::addMessage(const Message &message)
{
    struct One {
        bool skip = false;
        QList<Message> messages;
        std::optional<qint64> tag;
        NamingTable naming;
    };
    _messageQueue->enqueue<One, Formatted>(
        [this, message] {
            One one;
            // Checked in prepare, after every earlier job has applied, so a message already shown
            // by a page load or an earlier add is not added twice.
            one.skip = rowOfMessage(message.messageId) >= 0;
            if (one.skip)
                return one;
            // The message joins m_messages now, before its row exists; an appended page applying
            // later skips it because it is already in m_messages.
            m_messages.append(message);
            one.messages = {message};
            // The tag is taken after earlier jobs have applied, so the gap is measured from the
            // screen's latest time row.
            one.tag = m_chatTagDate;
            one.naming = namingFor(one.messages);
            return one;
        },
        [](const One &one) { return one.skip ? Formatted{} : format(one.messages, one.tag, one.naming); },
        [this](const Formatted &formatted) {
            // A skipped message left nothing to apply.
            if (formatted.rows.isEmpty())
                return;
            // The row's message as built (a voice note gains its "isPlayed" entry) is the loaded one.
            for (const QVariant &row : formatted.rows) {
                if (const MessageModelPtr model = modelIn(row))
                    updateLoaded(model->messageId(), [&model](Message &loaded) { loaded = model->message(); });
            }
            m_dataSource += formatted.rows;
            // The next added message measures its gap from this batch's tag.
            m_chatTagDate = formatted.tag;
            // The new row is the last one and is scrolled into view at the bottom.
            m_tableView->reloadData(int(m_dataSource.size()) - 1, TableView::ScrollPosition::Bottom);
        });
}

void ChatViewController::reloadTableViewDataWithMessage(const Message &message)
{
    // Updates for other conversations are ignored here.
    if (message.conversationId != chatter())
        return;
    // Run in its turn on the main thread, so the row lookup sees every earlier add and page
    // applied.
    _messageQueue->enqueueMain([this, message] {
        const int row = rowOfMessage(message.messageId);
        // A message without a row yet gets its state when its own row is built.
        if (row < 0)
            return;
        const MessageModelPtr model = namedModel(message);
        replaceRow(row, model);
        // Both the loaded message and the row's model take the rebuilt message, so the two do not
        // drift apart.
        updateLoaded(message.messageId, [&model](Message &loaded) { loaded = model->message(); });
    });
}

void ChatViewController::reloadData()
{
    struct All {
        QList<Message> messages;
        NamingTable naming;
    };
    _messageQueue->enqueue<All, Formatted>(
        [this] {
            // Every loaded message is formatted again from no tag, so all time rows are rebuilt.
            m_chatTagDate.reset();
            // The messages are copied as they stand in this job's turn; adds queued after it land
            // on the new rows.
            return All{m_messages, namingFor(m_messages)};
        },
        [](const All &all) { return format(all.messages, std::nullopt, all.naming); },
        [this](const Formatted &formatted) {
            m_dataSource = formatted.rows;
            m_chatTagDate = formatted.tag;
            m_tableView->reloadData();
            // A visible screen acks again, covering messages that the rebuilt rows show.
            if (!m_invisible)
                setIsInvisible(false);
        });
}

int ChatViewController::rowOfMessage(const QString &messageId) const
{
    // A linear scan; time rows have no model and are skipped.
    for (int row = 0; row < m_dataSource.size(); ++row) {
        const MessageModelPtr model = modelIn(m_dataSource.at(row));
        if (model && model->messageId() == messageId)
            return row;
    }
    return -1;
}

void ChatViewController::updateLoaded(const QString &messageId, const std::function<void(Message &)> &change)
{
    for (Message &loaded : m_messages) {
        // Only the first loaded message with this id is changed.
        if (loaded.messageId == messageId) {
            change(loaded);
            break;
        }
    }
    const int row = rowOfMessage(messageId);
    if (row < 0)
        return;
    const MessageModelPtr model = modelIn(m_dataSource.at(row));
    // The row's message is changed on a copy and set back, so the model sees one whole update.
    Message shown = model->message();
    change(shown);
    model->setMessage(shown);
}

void ChatViewController::replaceRow(int row, const MessageModelPtr &model)
{
    // Only this row is reloaded, so its neighbours and their time rows stay as they are.
    m_dataSource[row] = QVariant::fromValue(model);
    m_tableView->reloadRows({row});
}

void ChatViewController::scrollViewToBottom(bool)
{
    if (!m_tableView)
        return;
    // Scrolls only when the rows overflow; e.g. content 1200 high in an 800 viewport gives offset
    // 400, putting the last row at the bottom.
    if (m_tableView->contentHeight() > m_tableView->viewport()->height())
        m_tableView->setContentOffset(m_tableView->contentHeight() - m_tableView->viewport()->height());
}

int ChatViewController::numberOfRowsInTableView(TableView *)
{
    return int(m_dataSource.size());
}

int ChatViewController::tableViewHeightForRow(TableView *, int row)
{
    // A row out of range gives an empty value, which has no model and gets the time row's height.
    const MessageModelPtr model = modelIn(m_dataSource.value(row));
    return model ? EMChatViewCell::tableViewHeightForRowWithObject(*model) : kTimeRowHeight;
}

TableViewCell *ChatViewController::tableViewCellForRow(TableView *tableView, int row)
{
    const QVariant value = m_dataSource.value(row);
    const MessageModelPtr model = modelIn(value);
    if (!model) {
        // All time rows share one reuse identifier, and a reused cell only has its text replaced.
        auto *cell = static_cast<EMChatTimeCell *>(tableView->dequeueReusableCellWithIdentifier(QStringLiteral("MessageCellTime")));
        if (!cell)
            cell = new EMChatTimeCell;
        cell->textLabel()->setText(value.toString());
        return cell;
    }
    // Each message kind has its own identifier, so a reused cell always matches its model's kind.
    const QString identifier = EMChatViewBaseCell::cellIdentifierForMessageModel(*model);
    auto *cell = static_cast<EMChatViewBaseCell *>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = static_cast<EMChatViewBaseCell *>(makeMessageCell(model, identifier));
    cell->setMessageModel(model);
    return cell;
}

TableViewCell *ChatViewController::makeMessageCell(const MessageModelPtr &model, const QString &identifier)
{
    return new EMChatViewCell(model, identifier);
}
