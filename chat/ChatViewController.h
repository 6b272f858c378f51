#pragma once

#include "chat/ChatViewControllerDelegate.h"
#include "chat/DXChatBarMoreViewDelegate.h"
#include "chat/DXMessageToolBarDelegate.h"
#include "chat/EMCDDeviceManagerDelegate.h"
#include "chat/LocationViewDelegate.h"
#include "chat/MessageModel.h"
#include "core/ImagePicker.h"
#include "platform/messaging/Conversation.h"
#include "platform/messaging/MessagingChatroom.h"
#include "platform/messaging/MessagingError.h"
#include "platform/ui/Router.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/ViewController.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantList>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>

class ChatMessageQueue;
class LongPressRecognizer;
class DXMessageToolBar;
class MenuController;
class MessageReadManager;
class MoviePlayerViewController;
class PullRefreshView;
class TableView;
class TableViewCell;
struct Notification;

// The chat screen of one conversation: a one-to-one chat, a group or a chatroom. It shows the
// newest messages under time rows and older ones page by page, sends what the member writes,
// records or picks, follows the service's reports on its messages, acknowledges what the member
// has read, opens media, and follows the group or room it shows. The opener sets the title.
//
// Message work goes through one ordered queue: store reads on the main thread, formatting on a
// worker, each result applied on the main thread as one change of the rows.
class ChatViewController : public ViewController,
                           public TableViewDataSource,
                           public RouterEventHandler,
                           public DXMessageToolBarDelegate,
                           public DXChatBarMoreViewDelegate,
                           public LocationViewDelegate,
                           public EMCDDeviceManagerDelegate,
                           public ImagePickerDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr int kTimeRowHeight = 40;

    // initWithChatter:isGroup:
    ChatViewController(const QString &chatter, bool isGroup, QObject *parent = nullptr);
    // initWithChatter:conversationType:
    ChatViewController(const QString &chatter, ChatType conversationType, QObject *parent = nullptr);
    ~ChatViewController() override;

    QString chatter() const { return m_conversation.conversationId; }
    Conversation conversation() const { return m_conversation; }
    ChatType conversationType() const { return m_conversation.type; }
    bool isChatGroup() const { return m_conversation.type != ChatType::Single; }

    // YES while covered (gone, a picker or a call screen in front): nothing is acknowledged.
    void setIsInvisible(bool invisible);
    bool isInvisible() const { return m_invisible; }

    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, ChatViewControllerDelegate>
    void setDelelgate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }
    // nullptr when none was set or it is gone.
    ChatViewControllerDelegate *delelgate() const { return m_delegateLifetime ? m_delegate : nullptr; }

    // --- rows: each a QString (a time row) or a MessageModelPtr
    QList<Message> messages() const { return m_messages; }
    QVariantList dataSource() const { return m_dataSource; }
    // The rows of `messages` as they follow the last time row; moves it on.
    QVariantList formatMessages(const QList<Message> &messages);
    QVariantList formatMessage(const Message &message) { return formatMessages({message}); }
    // The time of the last time row; empty once cleared (the next message gets a time row).
    std::optional<qint64> chatTagDate() const { return m_chatTagDate; }
    // Up to `count` messages older than `timestamp` (and than the message `beforeMessageId`).
    void loadMoreMessagesFrom(qint64 timestamp, int count, bool append, const QString &beforeMessageId = {});
    void addMessage(const Message &message);
    void reloadTableViewDataWithMessage(const Message &message);
    void reloadData();
    void scrollViewToBottom(bool animated);
    // No message work waiting or running.
    bool isMessageQueueIdle() const;

    // --- sending
    void sendTextMessage(const QString &text);
    void sendImageMessage(const QImage &image);
    // The two return what was sent: the chat's recording or exported movie then goes.
    Message sendAudioMessage(const MessageBody &voice);
    Message sendVideoMessage(const MessageBody &video);
    void sendLocationLatitude(double latitude, double longitude, const QString &address) override;

    // --- read acknowledgements
    bool shouldAckMessage(const Message &message, bool read) const;
    bool shouldMarkMessageAsRead() const;
    void sendHasReadResponseForMessages(const QList<Message> &messages);
    void markMessagesAsRead(const QList<Message> &messages);

    // --- menu and clearing
    MenuController *menuController();
    // The clear button (no notification) or "RemoveAllMessages".
    void removeAllMessages(const Notification *notification = nullptr);

    // --- views
    TableView *tableView();
    PullRefreshView *slimeView();
    DXMessageToolBar *chatToolBar();
    // The picker shown now; nullptr when none is.
    ImagePicker *imagePicker() const { return m_imagePicker; }
    bool isPlayingAudio() const { return m_isPlayingAudio; }
    bool isKicked() const { return m_isKicked; }

    // --- navigation and events
    void back();
    void showRoomContact();
    void exitGroup();
    void keyBoardHidden();

    bool routerEventWithName(const QString &name, const QVariantMap &userInfo) override;

    // TableViewDataSource
    int numberOfRowsInTableView(TableView *tableView) override;
    int tableViewHeightForRow(TableView *tableView, int row) override;
    TableViewCell *tableViewCellForRow(TableView *tableView, int row) override;

    // DXMessageToolBarDelegate
    void didChangeFrameToHeight(int toHeight) override;
    void inputTextViewWillBeginEditing(QTextEdit *inputTextView) override;
    void didSendText(const QString &text) override;
    void didStartRecordingVoiceAction(QWidget *recordView) override;
    void didCancelRecordingVoiceAction(QWidget *recordView) override;
    void didFinishRecoingVoiceAction(QWidget *recordView) override;

    // DXChatBarMoreViewDelegate
    void moreViewTakePicAction(DXChatBarMoreView *moreView) override;
    void moreViewPhotoAction(DXChatBarMoreView *moreView) override;
    void moreViewLocationAction(DXChatBarMoreView *moreView) override;
    void moreViewAudioCallAction(DXChatBarMoreView *moreView) override;
    void moreViewVideoCallAction(DXChatBarMoreView *moreView) override;
    void moreViewVideoAction(DXChatBarMoreView *moreView) override;
    void moreViewFileAction(DXChatBarMoreView *moreView) override;

    // EMCDDeviceManagerDelegate
    void proximitySensorChanged(bool isCloseToUser) override;

    // ImagePickerDelegate
    void imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items) override;
    void imagePickerDidCancel(ImagePicker *picker) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // What every text, image, voice, video and location message of this screen carries.
    virtual QVariantMap outgoingExt() const { return {}; }
    // A new row for a message of that identifier.
    virtual TableViewCell *makeMessageCell(const MessageModelPtr &model, const QString &identifier);

private:
    struct Naming;
    using NamingTable = QHash<QString, Naming>;
    struct Formatted;

    ChatType messageType() const;
    QString loginName() const;
    void listen();
    void layoutViews();
    NamingTable namingFor(const QList<Message> &messages) const;
    static Formatted format(const QList<Message> &messages, std::optional<qint64> tag, const NamingTable &naming);
    MessageModelPtr namedModel(const Message &message) const;
    int rowOfMessage(const QString &messageId) const;
    // Changes the loaded copy of a message and its row's model alike, so rows rebuilt from the
    // loaded messages (each time the app becomes active) show what the member saw.
    void updateLoaded(const QString &messageId, const std::function<void(Message &)> &change);
    void replaceRow(int row, const MessageModelPtr &model);
    void showOwnMessage(const Message &message);

    // events of the service
    void messageReceived(const Message &message);
    void offlineMessagesReceived(const QList<Message> &batch);
    void messageSent(const Message &message, const MessagingStatus &error);
    void readAckReceived(const QString &conversationId, const QString &messageId);
    void attachmentStateChanged(const Message &message, const MessagingStatus &error);
    void insertCallMessage(const Notification &notification);
    void resend(QObject *cell);

    // rooms and groups
    void joinChatroom(const QString &chatroomId);
    void saveChatroom(const MessagingChatroom &chatroom);
    void chatroomLeft(const MessagingChatroom &chatroom, int reason);
    void chatroomMemberChanged(const MessagingChatroom &chatroom, const QString &username, bool joined);
    void groupLeft(const QString &groupId);
    void groupUpdated(const QString &groupId, const QString &subject);

    // menu
    void handleLongPress();
    void showMenu(QWidget *bubble, const MessageModelPtr &model);
    void copyMenuAction();
    void deleteMenuAction();
    void clearConversation();

    // media
    void chatTextCellUrlPressed(const QUrl &url);
    void chatHeadImagePressed(const MessageModelPtr &model);
    void chatLocationCellBubblePressed(const MessageModelPtr &model);
    void chatImageCellBubblePressed(const MessageModelPtr &model);
    void chatVideoCellPressed(const MessageModelPtr &model);
    void chatAudioCellBubblePressed(const MessageModelPtr &model);
    void chatFileCellBubblePressed(const MessageModelPtr &model);
    void openFile(const QString &path);
    void fetchThumbnail(const Message &message);
    void showImage(const Message &message, const QString &path);
    void playVideoWithVideoPath(const QString &path);
    void downloadMessageAttachments(const Message &message);
    void stopAudioPlaying();
    // Undoes the played mark of a note that could not be played.
    void markUnplayed(const MessageModelPtr &model);
    void ackOpened(const Message &message);
    void presentPicker(int source, int mediaTypes);
    void pickerClosed();

    Conversation m_conversation;
    bool m_invisible = false;
    bool m_closed = false;
    bool m_isScrollToBottom = true;
    bool m_isPlayingAudio = false;
    bool m_isKicked = false;
    // The press on the record button could not start the microphone: its release says so again.
    bool m_recordStartFailed = false;
    QPointer<QObject> m_delegateLifetime;
    ChatViewControllerDelegate *m_delegate = nullptr;

    QList<Message> m_messages;
    QVariantList m_dataSource;
    std::optional<qint64> m_chatTagDate;
    ChatMessageQueue *_messageQueue = nullptr;

    TableView *m_tableView = nullptr;
    PullRefreshView *m_slimeView = nullptr;
    DXMessageToolBar *m_chatToolBar = nullptr;
    QPointer<ImagePicker> m_imagePicker;
    MenuController *_menuController = nullptr;
    // Watched for resizes and presses; compared only, never called (they may be going).
    QWidget *m_rootView = nullptr;
    QWidget *m_rowsViewport = nullptr;
    LongPressRecognizer *m_longPress = nullptr;
    // The message long-pressed last: rows move as pages come, the message stays.
    MessageModelPtr m_longPressed;
};
