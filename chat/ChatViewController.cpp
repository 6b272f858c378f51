#include "chat/ChatViewController.h"

#include "chat/ChatMessageQueue.h"
#include "chat/ChatRouterEvents.h"
#include "chat/ChatSendHelper.h"
#include "chat/DXChatBarMoreView.h"
#include "chat/DXMessageToolBar.h"
#include "chat/EMCDDeviceManager.h"
#include "chat/EMChatBaseBubbleView.h"
#include "chat/EMChatTimeCell.h"
#include "chat/EMChatViewCell.h"
#include "chat/LocationViewController.h"
#include "chat/MessageModelManager.h"
#include "chat/MessageReadManager.h"
#include "chat/NSDateCategory.h"
#include "core/EMAlertView.h"
#include "core/ImagePicker.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/UserProfileEntity.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/MediaPermissions.h"
#include "platform/kits/UrlOpener.h"
#include "platform/media/Mp4Exporter.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/LongPressRecognizer.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/TableView.h"
#include "platform/video/MoviePlayerViewController.h"

#include <QClipboard>
#include <QDebug>
#include <QDateTime>
#include <QFile>
#include <QGeoCoordinate>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QSet>
#include <QTextEdit>

#include <algorithm>
#include <limits>

namespace {
const QString kIsShowPicker = QStringLiteral("isShowPicker");
const QString kRobotMenuTapText = QStringLiteral("text");
const QColor kBackground(248, 248, 248);
constexpr qint64 kTimeRowGapMs = 60000;

MessagingClient *client()
{
    return MessagingClient::shared();
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

MessageModelPtr modelIn(const QVariant &row)
{
    return row.value<MessageModelPtr>();
}

QString localPathOf(const MessageModelPtr &model)
{
    const Message &message = model->message();
    if (!message.bodies.isEmpty())
        return message.bodies.first().localPath;
    return model->localPath;
}
} // namespace

struct ChatViewController::Naming {
    std::optional<QString> nickName;
    std::optional<QString> avatar;
    std::optional<UserProfileEntity> profile;
};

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
    m_conversation = client()->openConversation(chatter, conversationType);
    m_conversation.conversationId = chatter;
    m_conversation.type = conversationType;
    client()->markAllRead(chatter);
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
    return type >= 0 && type <= 2 ? ChatType(type) : ChatType::Single;
}

QString ChatViewController::loginName() const
{
    return client()->loginInfo().username;
}

bool ChatViewController::isMessageQueueIdle() const
{
    return _messageQueue->isIdle();
}

// --- set-up and life cycle

void ChatViewController::viewDidLoad()
{
    Application *application = Application::sharedApplication();
    connect(application, &Application::didBecomeActive, this, [this] { reloadData(); });

    QPalette palette = view()->palette();
    palette.setColor(QPalette::Window, kBackground);
    view()->setPalette(palette);
    view()->setAutoFillBackground(true);
    m_rootView = view();
    m_rootView->installEventFilter(this);

    EMCDDeviceManager::sharedInstance()->setDelegate(this);
    listen();

    // Navigation bar.
    auto *backItem = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    backItem->setAction(this, [this] { back(); });
    navigationItem()->setLeftBarButtonItem(backItem);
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

    tableView();
    slimeView();
    chatToolBar();
    layoutViews();

    loadMoreMessagesFrom(nowMs() + 1, kPageSize, false);

    if (m_conversation.type == ChatType::Chatroom)
        joinChatroom(chatter());
    else if (m_conversation.type == ChatType::Single)
        UserProfileManager::sharedInstance()->loadUserProfileInBackground({chatter()}, true);
}

void ChatViewController::listen()
{
    MessagingClient *service = client();
    connect(service, &MessagingClient::messageReceived, this, &ChatViewController::messageReceived);
    connect(service, &MessagingClient::offlineMessagesReceived, this, &ChatViewController::offlineMessagesReceived);
    connect(service, &MessagingClient::messageSent, this, &ChatViewController::messageSent);
    connect(service, &MessagingClient::readAckReceived, this, &ChatViewController::readAckReceived);
    connect(service, &MessagingClient::attachmentStateChanged, this, &ChatViewController::attachmentStateChanged);
    connect(service, &MessagingClient::commandMessageReceived, this, [this](const Message &message) {
        if (message.conversationId == chatter())
            showHint(Localization::text("receiveCmd"));
    });
    connect(service, &MessagingClient::leftGroup, this,
            [this](const MessagingGroup &group) { groupLeft(group.groupId); });
    connect(service, &MessagingClient::groupUpdated, this, [this](const MessagingGroup &group, const MessagingStatus &error) {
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
    disconnect(client(), nullptr, this, nullptr);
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

    if (m_conversation.type == ChatType::Chatroom && !m_isKicked) {
        const QString room = chatter();
        MessagingClient *service = client();
        service->leaveChatroom(room, service, [service, room](const MessagingStatus &) {
            service->removeConversations({room}, true);
        });
    }
}

TableView *ChatViewController::tableView()
{
    if (!m_tableView) {
        m_tableView = new TableView(view());
        m_tableView->setObjectName(QStringLiteral("ChatTable"));
        QPalette palette = m_tableView->viewport()->palette();
        palette.setColor(QPalette::Window, kBackground);
        m_tableView->viewport()->setPalette(palette);
        m_tableView->viewport()->setAutoFillBackground(true);
        m_tableView->setFrameShape(QFrame::NoFrame);
        m_rowsViewport = m_tableView->viewport();
        m_rowsViewport->installEventFilter(this);
        m_longPress = new LongPressRecognizer(m_tableView->viewport(), [this] { handleLongPress(); });
        m_tableView->setDataSource(this);
    }
    return m_tableView;
}

PullRefreshView *ChatViewController::slimeView()
{
    if (!m_slimeView) {
        m_slimeView = new PullRefreshView(tableView());
        connect(m_slimeView, &PullRefreshView::refreshRequested, this, [this] {
            m_chatTagDate.reset();
            if (!m_messages.isEmpty()) {
                const Message &first = m_messages.first();
                loadMoreMessagesFrom(first.timestamp, kPageSize, true, first.messageId);
            }
            m_slimeView->endRefresh();
        });
    }
    return m_slimeView;
}

DXMessageToolBar *ChatViewController::chatToolBar()
{
    if (!m_chatToolBar) {
        const QSize size = view()->size();
        m_chatToolBar = new DXMessageToolBar(
            QRect(0, size.height() - DXMessageToolBar::defaultHeight(), size.width(), DXMessageToolBar::defaultHeight()),
            view());
        m_chatToolBar->setDelegate(this);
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
        layoutViews();
    } else if (watched == m_rowsViewport) {
        // A press on the rows ends editing.
        if (event->type() == QEvent::MouseButtonPress)
            keyBoardHidden();
    }
    return ViewController::eventFilter(watched, event);
}

void ChatViewController::layoutViews()
{
    if (!m_tableView || !m_chatToolBar)
        return;
    const QSize size = view()->size();
    const int barHeight = m_chatToolBar->height();
    m_chatToolBar->setFrame(QRect(0, size.height() - barHeight, size.width(), barHeight));
    m_tableView->setGeometry(0, 0, size.width(), qMax(0, size.height() - barHeight));
}

void ChatViewController::didChangeFrameToHeight(int toHeight)
{
    const QSize size = view()->size();
    m_tableView->setGeometry(0, 0, size.width(), qMax(0, size.height() - toHeight));
    scrollViewToBottom(false);
}

void ChatViewController::inputTextViewWillBeginEditing(QTextEdit *)
{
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
    if (m_isScrollToBottom)
        scrollViewToBottom(false);
    else
        m_isScrollToBottom = true;
    setIsInvisible(false);
}

void ChatViewController::viewWillDisappear(bool)
{
    client()->markAllRead(chatter());
    EMCDDeviceManager::sharedInstance()->disableProximitySensor();
    setIsInvisible(true);
}

void ChatViewController::setIsInvisible(bool invisible)
{
    m_invisible = invisible;
    if (invisible || m_closed)
        return;
    QList<Message> unacked;
    for (const Message &message : std::as_const(m_messages)) {
        if (shouldAckMessage(message, false))
            unacked << message;
    }
    if (!unacked.isEmpty())
        sendHasReadResponseForMessages(unacked);
    client()->markAllRead(chatter());
}

void ChatViewController::back()
{
    const QList<Message> latest = client()->messagesBefore(chatter(), std::numeric_limits<qint64>::max(), 1);
    if (latest.isEmpty())
        client()->removeConversations({chatter()}, false);
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// --- rows and history

ChatViewController::NamingTable ChatViewController::namingFor(const QList<Message> &messages) const
{
    NamingTable table;
    ChatViewControllerDelegate *delegate = delelgate();
    UserProfileManager *profiles = UserProfileManager::sharedInstance();
    for (const Message &message : messages) {
        const QString sender = message.chatType == ChatType::Single ? message.from : message.groupSender;
        if (table.contains(sender))
            continue;
        Naming naming;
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
    Formatted formatted{{}, tag};
    for (const Message &message : messages) {
        const qint64 gap = message.timestamp - formatted.tag.value_or(0);
        if (gap > kTimeRowGapMs || gap < -kTimeRowGapMs) {
            formatted.rows << NSDateCategory::formattedTime(
                NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(double(message.timestamp)));
            formatted.tag = message.timestamp;
        }
        MessageModelPtr model = MessageModelManager::modelWithMessage(message);
        const Naming names = naming.value(model->username);
        MessageModelManager::applyNamingRule(*model, names.nickName, names.avatar, names.profile);
        formatted.rows << QVariant::fromValue(model);
    }
    return formatted;
}

QVariantList ChatViewController::formatMessages(const QList<Message> &messages)
{
    Formatted formatted = format(messages, m_chatTagDate, namingFor(messages));
    m_chatTagDate = formatted.tag;
    return formatted.rows;
}

MessageModelPtr ChatViewController::namedModel(const Message &message) const
{
    MessageModelPtr model = MessageModelManager::modelWithMessage(message);
    const Naming names = namingFor({message}).value(model->username);
    MessageModelManager::applyNamingRule(*model, names.nickName, names.avatar, names.profile);
    return model;
}

void ChatViewController::loadMoreMessagesFrom(qint64 timestamp, int count, bool append, const QString &beforeMessageId)
{
    struct Page {
        QList<Message> messages;
        NamingTable naming;
    };
    _messageQueue->enqueue<Page, Formatted>(
        [this, timestamp, count, beforeMessageId] {
            Page page;
            page.messages = client()->messagesBefore(chatter(), timestamp, count, beforeMessageId);
            page.naming = namingFor(page.messages);
            return page;
        },
        [](const Page &page) { return format(page.messages, std::nullopt, page.naming); },
        [this, append](const Formatted &formatted) {
            QList<Message> page;
            QVariantList rows;
            // What came meanwhile (an arrival stored before its row was made) is shown once.
            QSet<QString> shown;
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
            if (page.isEmpty())
                return;
            int kept = 0;
            if (append) {
                m_messages = page + m_messages;
                if (!m_dataSource.isEmpty() && !modelIn(m_dataSource.first())) {
                    const QString seam = m_dataSource.first().toString();
                    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
                        if (!modelIn(*row) && row->toString() == seam) {
                            m_dataSource.removeFirst();
                            break;
                        }
                    }
                }
                kept = int(m_dataSource.size());
                m_dataSource = rows + m_dataSource;
                m_chatTagDate = m_messages.last().timestamp;
            } else {
                m_messages = page;
                m_dataSource = rows;
                m_chatTagDate = formatted.tag;
            }
            m_tableView->reloadData();
            m_tableView->scrollToRow(int(m_dataSource.size()) - kept - 1, TableView::ScrollPosition::Top);
            for (const Message &message : std::as_const(page))
                downloadMessageAttachments(message);
            QList<Message> unacked;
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
            one.skip = rowOfMessage(message.messageId) >= 0;
            if (one.skip)
                return one;
            m_messages.append(message);
            one.messages = {message};
            one.tag = m_chatTagDate;
            one.naming = namingFor(one.messages);
            return one;
        },
        [](const One &one) { return one.skip ? Formatted{} : format(one.messages, one.tag, one.naming); },
        [this](const Formatted &formatted) {
            if (formatted.rows.isEmpty())
                return;
            // The row's message as built (a voice note gains its "isPlayed" entry) is the loaded one.
            for (const QVariant &row : formatted.rows) {
                if (const MessageModelPtr model = modelIn(row))
                    updateLoaded(model->messageId(), [&model](Message &loaded) { loaded = model->message(); });
            }
            m_dataSource += formatted.rows;
            m_chatTagDate = formatted.tag;
            m_tableView->reloadData();
            m_tableView->scrollToRow(int(m_dataSource.size()) - 1, TableView::ScrollPosition::Bottom);
        });
}

void ChatViewController::reloadTableViewDataWithMessage(const Message &message)
{
    if (message.conversationId != chatter())
        return;
    _messageQueue->enqueueMain([this, message] {
        const int row = rowOfMessage(message.messageId);
        if (row < 0)
            return;
        const MessageModelPtr model = namedModel(message);
        replaceRow(row, model);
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
            m_chatTagDate.reset();
            return All{m_messages, namingFor(m_messages)};
        },
        [](const All &all) { return format(all.messages, std::nullopt, all.naming); },
        [this](const Formatted &formatted) {
            m_dataSource = formatted.rows;
            m_chatTagDate = formatted.tag;
            m_tableView->reloadData();
            if (!m_invisible)
                setIsInvisible(false);
        });
}

int ChatViewController::rowOfMessage(const QString &messageId) const
{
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
        if (loaded.messageId == messageId) {
            change(loaded);
            break;
        }
    }
    const int row = rowOfMessage(messageId);
    if (row < 0)
        return;
    const MessageModelPtr model = modelIn(m_dataSource.at(row));
    Message shown = model->message();
    change(shown);
    model->setMessage(shown);
}

void ChatViewController::replaceRow(int row, const MessageModelPtr &model)
{
    m_dataSource[row] = QVariant::fromValue(model);
    m_tableView->reloadRows({row});
}

void ChatViewController::scrollViewToBottom(bool)
{
    if (!m_tableView)
        return;
    if (m_tableView->contentHeight() > m_tableView->viewport()->height())
        m_tableView->setContentOffset(m_tableView->contentHeight() - m_tableView->viewport()->height());
}

int ChatViewController::numberOfRowsInTableView(TableView *)
{
    return int(m_dataSource.size());
}

int ChatViewController::tableViewHeightForRow(TableView *, int row)
{
    const MessageModelPtr model = modelIn(m_dataSource.value(row));
    return model ? EMChatViewCell::tableViewHeightForRowWithObject(*model) : kTimeRowHeight;
}

TableViewCell *ChatViewController::tableViewCellForRow(TableView *tableView, int row)
{
    const QVariant value = m_dataSource.value(row);
    const MessageModelPtr model = modelIn(value);
    if (!model) {
        auto *cell = static_cast<EMChatTimeCell *>(tableView->dequeueReusableCellWithIdentifier(QStringLiteral("MessageCellTime")));
        if (!cell)
            cell = new EMChatTimeCell;
        cell->textLabel()->setText(value.toString());
        return cell;
    }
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

// --- sending

void ChatViewController::didSendText(const QString &text)
{
    if (!text.isEmpty())
        sendTextMessage(text);
}

void ChatViewController::sendTextMessage(const QString &text)
{
    addMessage(ChatSendHelper::sendTextMessageWithString(text, chatter(), messageType(), false, outgoingExt()));
}

void ChatViewController::sendImageMessage(const QImage &image)
{
    addMessage(ChatSendHelper::sendImageMessageWithImage(image, chatter(), messageType(), false, outgoingExt()));
}

Message ChatViewController::sendAudioMessage(const MessageBody &voice)
{
    const Message sent = ChatSendHelper::sendVoice(voice, chatter(), messageType(), false, outgoingExt());
    addMessage(sent);
    return sent;
}

Message ChatViewController::sendVideoMessage(const MessageBody &video)
{
    const Message sent = ChatSendHelper::sendVideo(video, chatter(), messageType(), false, outgoingExt());
    addMessage(sent);
    return sent;
}

void ChatViewController::sendLocationLatitude(double latitude, double longitude, const QString &address)
{
    addMessage(ChatSendHelper::sendLocationLatitude(latitude, longitude, address, chatter(), messageType(), false,
                                                    outgoingExt()));
}

// --- read acknowledgements

bool ChatViewController::shouldAckMessage(const Message &message, bool read) const
{
    if (message.chatType != ChatType::Single || message.isReadAcked || message.from == loginName())
        return false;
    if (Application::sharedApplication()->applicationState() == Application::State::Background || m_invisible)
        return false;
    const BodyKind kind = message.kind();
    if (kind == BodyKind::Image || kind == BodyKind::Video || kind == BodyKind::Voice)
        return read;
    return true;
}

bool ChatViewController::shouldMarkMessageAsRead() const
{
    return Application::sharedApplication()->applicationState() != Application::State::Background && !m_invisible;
}

void ChatViewController::sendHasReadResponseForMessages(const QList<Message> &messages)
{
    // Acknowledged once: the loaded copies and their rows remember it.
    for (const Message &message : messages) {
        client()->sendReadAck(message);
        updateLoaded(message.messageId, [](Message &loaded) { loaded.isReadAcked = true; });
    }
}

void ChatViewController::markMessagesAsRead(const QList<Message> &messages)
{
    for (const Message &message : messages)
        client()->markRead(chatter(), message.messageId);
}

// --- the service's reports

void ChatViewController::messageReceived(const Message &message)
{
    if (message.conversationId != chatter())
        return;
    addMessage(message);
    if (shouldAckMessage(message, false)) {
        client()->sendReadAck(message);
        _messageQueue->enqueueMain([this, id = message.messageId] {
            updateLoaded(id, [](Message &loaded) { loaded.isReadAcked = true; });
        });
    }
    if (shouldMarkMessageAsRead())
        markMessagesAsRead({message});
}

void ChatViewController::offlineMessagesReceived(const QList<Message> &batch)
{
    if (batch.isEmpty())
        return;
    if (shouldMarkMessageAsRead())
        client()->markAllRead(chatter());
    _messageQueue->enqueueMain([this, size = int(batch.size())] {
        m_chatTagDate.reset();
        loadMoreMessagesFrom(nowMs() + 1, int(m_messages.size()) + size, false);
    });
}

void ChatViewController::messageSent(const Message &message, const MessagingStatus &error)
{
    _messageQueue->enqueueMain([this, message, error] {
        const int row = rowOfMessage(message.messageId);
        if (row < 0) {
            m_tableView->reloadData();
            return;
        }
        // The message as sent: its state and its files as the service now holds them.
        const bool failed = error && message.conversationId == chatter();
        updateLoaded(message.messageId, [&message, failed](Message &loaded) {
            loaded.deliveryState = failed ? DeliveryState::Failed : message.deliveryState;
            if (!message.bodies.isEmpty())
                loaded.bodies = message.bodies;
        });
        if (!failed) {
            m_tableView->reloadData();
            return;
        }
        replaceRow(row, namedModel(modelIn(m_dataSource.at(row))->message()));
        if (error->code == MessagingErrorCode::ForbiddenWords)
            showHint(Localization::text("message.forbiddenWords"), 50 - m_chatToolBar->height());
    });
}

void ChatViewController::resend(QObject *cellObject)
{
    auto *cell = qobject_cast<EMChatViewBaseCell *>(cellObject);
    const MessageModelPtr model = cell ? cell->messageModel() : nullptr;
    if (!model)
        return;
    const DeliveryState state = model->message().deliveryState;
    if (state != DeliveryState::Failed && state != DeliveryState::Pending)
        return;
    const Message resent = client()->resend(model->message());
    _messageQueue->enqueueMain([this, resent] {
        const int row = rowOfMessage(resent.messageId);
        if (row < 0)
            return;
        updateLoaded(resent.messageId, [&resent](Message &loaded) { loaded.deliveryState = resent.deliveryState; });
        m_tableView->reloadRows({row});
    });
}

void ChatViewController::readAckReceived(const QString &, const QString &messageId)
{
    _messageQueue->enqueueMain([this, messageId] {
        updateLoaded(messageId, [](Message &loaded) { loaded.isReadAcked = true; });
        m_tableView->reloadData();
    });
}

void ChatViewController::attachmentStateChanged(const Message &message, const MessagingStatus &error)
{
    if (error || message.bodies.isEmpty())
        return;
    const MessageBody &body = message.bodies.first();
    DownloadState state = DownloadState::NotStarted;
    if (body.kind == BodyKind::Image || body.kind == BodyKind::Video)
        state = body.thumbnailState;
    else if (body.kind == BodyKind::Voice)
        state = body.state;
    if (state == DownloadState::Succeeded)
        reloadTableViewDataWithMessage(message);
}

void ChatViewController::insertCallMessage(const Notification &notification)
{
    // The app stores the record once; each chat only shows its own partner's.
    if (notification.object.metaType() != QMetaType::fromType<Message>())
        return;
    const Message record = notification.object.value<Message>();
    const QString partner = !record.conversationId.isEmpty() ? record.conversationId
                            : record.isOutgoing                ? record.to
                                                               : record.from;
    if (partner == chatter())
        addMessage(record);
}

// --- rooms and groups

void ChatViewController::showRoomContact()
{
    endEditing();
    if (m_conversation.type == ChatType::Group)
        ScreenDirectory::push(navigationController(), Screen::GroupDetailOf{chatter()});
    else if (m_conversation.type == ChatType::Chatroom)
        ScreenDirectory::push(navigationController(), Screen::ChatroomDetailOf{chatter()});
}

void ChatViewController::joinChatroom(const QString &chatroomId)
{
    showHudInView(view(), Localization::text("chatroom.joining"));
    MessagingClient *service = client();
    QPointer<ChatViewController> self = this;
    // The service is the context: a join answered after the screen closed is undone.
    service->joinChatroom(chatroomId, service, [self, service, chatroomId](const MessagingResult<MessagingChatroom> &result) {
        const bool joined = result.ok() || result.error->code == MessagingErrorCode::AlreadyInChatroom;
        if (!self || self->m_closed) {
            if (joined) {
                service->leaveChatroom(chatroomId, service, [service, chatroomId](const MessagingStatus &) {
                    service->removeConversations({chatroomId}, true);
                });
            }
            return;
        }
        self->hideHud();
        if (joined) {
            MessagingChatroom room = result.value;
            if (room.chatroomId.isEmpty())
                room.chatroomId = chatroomId;
            self->saveChatroom(room);
        } else {
            self->showHint(Format::string(Localization::text("chatroom.joinFailed"), chatroomId));
        }
    });
}

void ChatViewController::saveChatroom(const MessagingChatroom &chatroom)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    const QString key = Format::string(QStringLiteral("OnceJoinedChatrooms_%@"), loginName());
    QVariantMap rooms = defaults->dictionaryForKey(key);
    if (rooms.contains(chatroom.chatroomId))
        return;
    rooms.insert(chatroom.chatroomId, chatroom.subject);
    defaults->setObject(rooms, key);
    defaults->synchronize();
}

void ChatViewController::chatroomLeft(const MessagingChatroom &chatroom, int)
{
    if (chatroom.chatroomId != chatter())
        return;
    m_isKicked = true;
    showHint(Format::string(Localization::text("chatroom.remove"), chatroom.chatroomId), 50 - m_chatToolBar->height());
    if (NavigationController *navigation = navigationController()) {
        navigation->popToViewController(this, false);
        navigation->popViewControllerAnimated(true);
    }
}

void ChatViewController::chatroomMemberChanged(const MessagingChatroom &chatroom, const QString &username, bool joined)
{
    // Only this room's comings and goings.
    if (chatroom.chatroomId != chatter())
        return;
    showHint(Format::string(Localization::text(joined ? "chatroom.join" : "chatroom.leave"), username, chatroom.chatroomId),
             50 - m_chatToolBar->height());
}

void ChatViewController::groupLeft(const QString &groupId)
{
    if (!isChatGroup() || groupId != chatter())
        return;
    if (NavigationController *navigation = navigationController()) {
        navigation->popToViewController(this, false);
        navigation->popViewControllerAnimated(false);
    }
}

void ChatViewController::exitGroup()
{
    // Only the chat of a group the member is no longer in closes; other chats stay open.
    NavigationController *navigation = navigationController();
    if (!navigation || m_conversation.type != ChatType::Group)
        return;
    const QList<MessagingGroup> groups = client()->groups();
    if (std::any_of(groups.cbegin(), groups.cend(), [this](const MessagingGroup &group) { return group.groupId == chatter(); }))
        return;
    navigation->popToViewController(this, false);
    navigation->popViewControllerAnimated(true);
}

void ChatViewController::groupUpdated(const QString &groupId, const QString &subject)
{
    if (isChatGroup() && groupId == chatter())
        setTitle(subject);
}

// --- menu and clearing

void ChatViewController::handleLongPress()
{
    if (m_dataSource.isEmpty())
        return;
    const int row = m_tableView->rowAtPoint(m_tableView->viewport()->mapFromGlobal(m_longPress->pressedAt()));
    const MessageModelPtr model = modelIn(m_dataSource.value(row));
    auto *cell = qobject_cast<EMChatViewBaseCell *>(m_tableView->cellForRow(row));
    if (!model || !cell || !cell->bubbleView())
        return;
    m_longPressed = model;
    showMenu(cell->bubbleView(), model);
}

void ChatViewController::showMenu(QWidget *bubble, const MessageModelPtr &model)
{
    QList<MenuController::Item> items;
    if (model->type == int(BodyKind::Text))
        items << MenuController::Item{Localization::text("copy"), [this] { copyMenuAction(); }};
    items << MenuController::Item{Localization::text("delete"), [this] { deleteMenuAction(); }};
    MenuController *menu = menuController();
    menu->setMenuItems(items);
    menu->setTargetRect(bubble->geometry(), bubble->parentWidget());
    menu->setMenuVisible(true);
}

void ChatViewController::copyMenuAction()
{
    if (m_longPressed && rowOfMessage(m_longPressed->messageId()) > 0)
        QGuiApplication::clipboard()->setText(m_longPressed->content);
    m_longPressed.reset();
}

void ChatViewController::deleteMenuAction()
{
    const MessageModelPtr pressed = std::exchange(m_longPressed, nullptr);
    if (!pressed)
        return;
    _messageQueue->enqueueMain([this, pressed] {
        const int row = rowOfMessage(pressed->messageId());
        if (row <= 0)
            return;
        client()->deleteMessage(chatter(), pressed->messageId());
        m_messages.erase(std::remove_if(m_messages.begin(), m_messages.end(),
                                        [&pressed](const Message &m) { return m.messageId == pressed->messageId(); }),
                         m_messages.end());
        const bool timeBefore = !modelIn(m_dataSource.at(row - 1));
        const bool timeOrEndAfter = row + 1 >= m_dataSource.size() || !modelIn(m_dataSource.at(row + 1));
        m_dataSource.removeAt(row);
        if (timeBefore && timeOrEndAfter)
            m_dataSource.removeAt(row - 1);
        m_tableView->reloadData();
    });
}

void ChatViewController::removeAllMessages(const Notification *notification)
{
    if (notification) {
        if (!isChatGroup() || notification->object.toString() != chatter())
            return;
    }
    if (m_dataSource.isEmpty()) {
        showHint(Localization::text("message.noMessage"));
        return;
    }
    if (notification) {
        clearConversation();
        showHint(Localization::text("message.noMessage"));
        return;
    }
    QPointer<ChatViewController> self = this;
    EMAlertView::showAlertWithTitle(
        Localization::text("prompt"), QStringLiteral("是否清除所有聊天记录？"),
        [self](int buttonIndex, EMAlertView *) {
            if (self && buttonIndex == 1)
                self->clearConversation();
        },
        Localization::text("cancel"), {Localization::text("ok")});
}

void ChatViewController::clearConversation()
{
    _messageQueue->enqueueMain([this] {
        client()->deleteAllMessages(chatter());
        m_messages.clear();
        m_chatTagDate.reset();
        m_dataSource.clear();
        m_tableView->reloadData();
    });
}

// --- opening media

bool ChatViewController::routerEventWithName(const QString &name, const QVariantMap &userInfo)
{
    const MessageModelPtr model = userInfo.value(QStringLiteral("message")).value<MessageModelPtr>();
    const QByteArray event = name.toLatin1();
    if (event == kRouterEventTextURLTapEventName) {
        chatTextCellUrlPressed(userInfo.value(QStringLiteral("url")).toUrl());
    } else if (event == kResendButtonTapEventName) {
        resend(userInfo.value(QString::fromLatin1(kShouldResendCell)).value<QObject *>());
    } else if (event == kRouterEventMenuTapEventName) {
        const QString text = userInfo.value(kRobotMenuTapText).toString();
        if (!text.isEmpty())
            sendTextMessage(text);
    } else if (!model) {
        return false;
    } else if (event == kRouterEventAudioBubbleTapEventName) {
        chatAudioCellBubblePressed(model);
    } else if (event == kRouterEventImageBubbleTapEventName) {
        chatImageCellBubblePressed(model);
    } else if (event == kRouterEventLocationBubbleTapEventName) {
        chatLocationCellBubblePressed(model);
    } else if (event == kRouterEventChatCellVideoTapEventName) {
        chatVideoCellPressed(model);
    } else if (event == kRouterEventChatHeadImageTapEventName) {
        chatHeadImagePressed(model);
    } else {
        return false;
    }
    return true;
}

void ChatViewController::chatTextCellUrlPressed(const QUrl &url)
{
    // Links in messages come from anybody: web pages only, never files or other apps.
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        UrlOpener::shared()->openURL(url);
}

void ChatViewController::chatHeadImagePressed(const MessageModelPtr &model)
{
    ScreenDirectory::push(navigationController(), Screen::ProfileOf{model->username});
}

void ChatViewController::chatLocationCellBubblePressed(const MessageModelPtr &model)
{
    m_isScrollToBottom = false;
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(new LocationViewController(QGeoCoordinate(model->latitude, model->longitude)), true);
}

void ChatViewController::ackOpened(const Message &message)
{
    if (shouldAckMessage(message, true))
        sendHasReadResponseForMessages({message});
}

void ChatViewController::fetchThumbnail(const Message &message)
{
    client()->fetchThumbnail(message, this, [this](const MessagingResult<Message> &result) {
        if (!result.ok())
            showHint(Localization::text("message.thumImageFail"));
        else
            reloadTableViewDataWithMessage(result.value);
    });
}

void ChatViewController::showImage(const Message &message, const QString &path)
{
    ackOpened(message);
    const QImage image(path);
    if (image.isNull()) {
        qWarning().noquote() << Format::string(QStringLiteral("Read %@ failed!"), path);
        return;
    }
    m_isScrollToBottom = false;
    MessageReadManager::defaultManager()->showBrowserWithImages({image});
}

void ChatViewController::chatImageCellBubblePressed(const MessageModelPtr &model)
{
    const Message message = model->message();
    const MessageBody body = message.bodies.value(0);
    if (body.kind == BodyKind::Image && body.thumbnailState == DownloadState::Succeeded) {
        const QString path = localPathOf(model);
        if (body.state == DownloadState::Succeeded && !path.isEmpty()) {
            showImage(message, path);
            return;
        }
        showHudInView(view(), Localization::text("message.downloadingImage"));
        client()->fetchAttachment(message, this, [this, model](const MessagingResult<Message> &result) {
            hideHud();
            const QString path = result.ok() && !result.value.bodies.isEmpty() ? result.value.bodies.first().localPath
                                                                                : model->localPath;
            if (!result.ok() || path.isEmpty()) {
                showHint(Localization::text("message.imageFail"));
                return;
            }
            showImage(result.value, path);
        });
    } else if ((body.kind == BodyKind::Image || body.kind == BodyKind::Video)
               && body.thumbnailState != DownloadState::Succeeded) {
        fetchThumbnail(message);
    }
}

void ChatViewController::chatVideoCellPressed(const MessageModelPtr &model)
{
    const Message message = model->message();
    const MessageBody body = message.bodies.value(0);
    const QString path = localPathOf(model);
    if (body.state == DownloadState::Succeeded && !path.isEmpty()) {
        ackOpened(message);
        playVideoWithVideoPath(path);
        return;
    }
    showHudInView(view(), Localization::text("message.downloadingVideo"));
    client()->fetchAttachment(message, this, [this, model](const MessagingResult<Message> &result) {
        hideHud();
        if (!result.ok()) {
            showHint(Localization::text("message.videoFail"));
            return;
        }
        ackOpened(result.value);
        const QString path = !result.value.bodies.isEmpty() ? result.value.bodies.first().localPath : model->localPath;
        if (!path.isEmpty())
            playVideoWithVideoPath(path);
    });
}

void ChatViewController::playVideoWithVideoPath(const QString &path)
{
    m_isScrollToBottom = false;
    presentViewController(new MoviePlayerViewController(QUrl::fromLocalFile(path)), true);
}

void ChatViewController::chatAudioCellBubblePressed(const MessageModelPtr &model)
{
    const Message message = model->message();
    const DownloadState state = message.bodies.value(0).state;
    if (state == DownloadState::Failed) {
        showHint(Localization::text("message.downloadingAudio"));
        client()->fetchAttachment(message, nullptr, {});
        return;
    }
    if (state == DownloadState::Downloading) {
        showHint(Localization::text("message.downloadingAudio"));
        return;
    }
    if (model->type != int(BodyKind::Voice))
        return;
    EMCDDeviceManager *device = EMCDDeviceManager::sharedInstance();
    const bool playedBefore = model->isPlayed;
    const bool play = MessageReadManager::defaultManager()->prepareMessageAudioModel(
        model, [this](const MessageModelPtr &previous, const MessageModelPtr &current) {
            if (current) {
                const QVariantMap ext = current->message().ext;
                updateLoaded(current->messageId(), [&ext](Message &loaded) { loaded.ext = ext; });
            }
            if (previous || current)
                m_tableView->reloadData();
        });
    if (!play) {
        // A tap on the note playing stops it, and the sensor with it.
        m_isPlayingAudio = false;
        device->stopPlaying();
        device->disableProximitySensor();
        return;
    }
    m_isPlayingAudio = true;
    device->enableProximitySensor();
    // Acknowledged once it really plays; a note that cannot be played says why and stays unplayed.
    device->asyncPlayingWithPath(
        model->chatVoice.localPath.isEmpty() ? model->localPath : model->chatVoice.localPath, this,
        [this, model, playedBefore](std::optional<VoiceError> error) {
            MessageReadManager::defaultManager()->stopMessageAudioModel();
            if (error) {
                if (!playedBefore)
                    markUnplayed(model);
                qWarning().noquote() << "voice note not played:" << error->code << error->domain;
                showHint(Localization::text("message.audioPlayFail"));
            }
            m_tableView->reloadData();
            m_isPlayingAudio = false;
            EMCDDeviceManager::sharedInstance()->disableProximitySensor();
        },
        [this, message] { ackOpened(message); });
}

void ChatViewController::markUnplayed(const MessageModelPtr &model)
{
    model->isPlayed = false;
    QVariantMap ext = model->message().ext;
    if (!ext.value(QStringLiteral("isPlayed")).toBool())
        return;
    ext.insert(QStringLiteral("isPlayed"), false);
    updateLoaded(model->messageId(), [&ext](Message &loaded) { loaded.ext = ext; });
    Message shown = model->message();
    shown.ext = ext;
    model->setMessage(shown);
    client()->updateMessageExt(model->messageId(), ext);
}

void ChatViewController::stopAudioPlaying()
{
    EMCDDeviceManager *device = EMCDDeviceManager::sharedInstance();
    device->stopPlaying();
    device->disableProximitySensor();
    m_isPlayingAudio = false;
    if (const MessageModelPtr stopped = MessageReadManager::defaultManager()->stopMessageAudioModel()) {
        const int row = rowOfMessage(stopped->messageId());
        if (row >= 0)
            m_tableView->reloadRows({row});
    }
}

void ChatViewController::proximitySensorChanged(bool isCloseToUser)
{
    EMCDDeviceManager *device = EMCDDeviceManager::sharedInstance();
    if (isCloseToUser) {
        device->setupAudioSessionCategory(2, true);
    } else {
        device->setupAudioSessionCategory(1, true);
        if (!m_isPlayingAudio)
            device->disableProximitySensor();
    }
}

void ChatViewController::downloadMessageAttachments(const Message &message)
{
    const MessageBody body = message.bodies.value(0);
    if ((body.kind == BodyKind::Image || body.kind == BodyKind::Video) && int(body.thumbnailState) >= 2)
        fetchThumbnail(message);
    else if (body.kind == BodyKind::Voice && int(body.state) >= 2)
        client()->fetchAttachment(message, nullptr, {});
}

// --- composing

void ChatViewController::presentPicker(int source, int mediaTypes)
{
    // The camera only where the machine has one; the member is told when there is none.
    if (!ImagePicker::isSourceTypeAvailable(ImagePicker::Source(source))) {
        if (ImagePicker::Source(source) == ImagePicker::Source::Camera)
            showHint(Localization::text("message.noCamera"));
        return;
    }
    UserDefaults::standardUserDefaults()->setBool(true, kIsShowPicker);
    keyBoardHidden();
    auto *picker = new ImagePicker(ImagePicker::Source(source));
    picker->setMediaTypes(ImagePicker::MediaTypes(mediaTypes));
    picker->setDelegate(this);
    m_imagePicker = picker;
    presentViewController(picker, true);
    setIsInvisible(true);
}

void ChatViewController::moreViewPhotoAction(DXChatBarMoreView *)
{
    presentPicker(int(ImagePicker::Source::PhotoLibrary), ImagePicker::Images);
}

void ChatViewController::moreViewTakePicAction(DXChatBarMoreView *)
{
    presentPicker(int(ImagePicker::Source::Camera), ImagePicker::Images | ImagePicker::Movies);
}

void ChatViewController::moreViewVideoAction(DXChatBarMoreView *)
{
    presentPicker(int(ImagePicker::Source::SavedPhotosAlbum), ImagePicker::Movies);
}

void ChatViewController::pickerClosed()
{
    UserDefaults::standardUserDefaults()->setBool(false, kIsShowPicker);
    m_imagePicker = nullptr;
    setIsInvisible(false);
}

void ChatViewController::imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items)
{
    // Only what the camera captured for this message is ours to delete, never a library file.
    const bool captured = picker && picker->source() == ImagePicker::Source::Camera;
    pickerClosed();
    const ImagePickerItem item = items.value(0);
    if (item.kind == ImagePickerItem::Kind::Photo) {
        if (!item.originalImage.isNull())
            sendImageMessage(item.originalImage);
        return;
    }
    const QString movie = item.filePath;
    Mp4Exporter::shared()->exportToMp4(movie, this, [this, movie, captured](const QString &mp4) {
        if (captured && QFile::exists(movie) && !QFile::remove(movie))
            qWarning().noquote() << Format::string(QStringLiteral("failed to remove file, error:%@."), movie);
        if (mp4.isEmpty()) {
            showHint(Localization::text("message.videoExportFail"));
            return;
        }
        MessageBody video = MessageBody::forVideo(mp4);
        video.displayName = QStringLiteral("video.mp4");
        ChatSendHelper::discardStagedFile(sendVideoMessage(video), mp4);
    });
}

void ChatViewController::imagePickerDidCancel(ImagePicker *)
{
    pickerClosed();
}

void ChatViewController::moreViewLocationAction(DXChatBarMoreView *)
{
    keyBoardHidden();
    auto *location = new LocationViewController;
    location->setDelegate(this);
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(location, true);
}

void ChatViewController::moreViewAudioCallAction(DXChatBarMoreView *)
{
    keyBoardHidden();
    NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("callOutWithChatter"), QVariantMap{{QStringLiteral("chatter"), chatter()}, {QStringLiteral("type"), 0}});
}

void ChatViewController::moreViewVideoCallAction(DXChatBarMoreView *)
{
    keyBoardHidden();
    NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("callOutWithChatter"), QVariantMap{{QStringLiteral("chatter"), chatter()}, {QStringLiteral("type"), 1}});
}

void ChatViewController::moreViewFileAction(DXChatBarMoreView *)
{
}

void ChatViewController::didStartRecordingVoiceAction(QWidget *recordView)
{
    if (MediaPermissions::shared()->microphone() == MediaPermissions::Permission::Denied)
        return;
    recordView->setParent(view());
    recordView->move((view()->width() - recordView->width()) / 2, (view()->height() - recordView->height()) / 2);
    recordView->show();
    recordView->raise();
    const QString fileName = QStringLiteral("%1%2").arg(QDateTime::currentSecsSinceEpoch()).arg(
        QRandomGenerator::global()->generate() % 100000);
    EMCDDeviceManager::sharedInstance()->asyncStartRecordingWithFileName(fileName, [](std::optional<VoiceError> error) {
        if (error)
            qWarning().noquote() << Localization::text("message.startRecordFail");
    });
}

void ChatViewController::didCancelRecordingVoiceAction(QWidget *)
{
    EMCDDeviceManager::sharedInstance()->cancelCurrentRecording();
}

void ChatViewController::didFinishRecoingVoiceAction(QWidget *)
{
    EMCDDeviceManager::sharedInstance()->asyncStopRecordingWithCompletion(
        this, [this](const QString &path, int duration, std::optional<VoiceError> error) {
            if (!error) {
                MessageBody voice = MessageBody::forVoice(path, duration);
                voice.displayName = QStringLiteral("audio");
                ChatSendHelper::discardStagedFile(sendAudioMessage(voice), path);
                return;
            }
            // Too short is the common case; any other failure says what it was.
            showHudInView(view(), error->code == VoiceError::RecordTooShort ? Localization::text("media.timeShort")
                                                                             : error->domain);
            m_chatToolBar->recordButton()->setEnabled(false);
            Timer::singleShot(1000, this, [this] {
                hideHud();
                m_chatToolBar->recordButton()->setEnabled(true);
            });
        });
}
