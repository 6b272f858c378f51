#pragma once

#include "platform/messaging/StoredMessagingClient.h"
#include "platform/messaging/xmpp/XmppConnection.h"
#include "platform/messaging/xmpp/XmppContext.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "platform/messaging/xmpp/XmppSettings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

class CallMedia;
class QNetworkAccessManager;
class XmppCalls;
class XmppChatrooms;
class XmppDiscovery;
class XmppFileTransfer;
class XmppGroups;
class XmppRobots;
class XmppRooms;
class XmppRoster;

// The messaging service's client over XMPP: members are accounts of one XMPP domain, buddies
// the roster with presence subscriptions, the block list XEP-0191, messages XMPP messages with
// receipts (XEP-0184) and read markers (XEP-0333) that the server archives (XEP-0313), groups
// and chatrooms multi-user chat rooms (XmppGroups), attachments HTTP file upload
// (XmppFileTransfer), calls Jingle sessions rung by Jingle Message Initiation with their
// media (XmppCalls). The device answers service discovery and names its capabilities in every
// presence (XmppDiscovery), so other XMPP clients know it takes calls, receipts and markers;
// a contact whose device says it is a bot is a robot (XmppRobots), whose menus are its quick
// responses (XEP-0439).
// Local data lives in the same store as the embedded service's.
//
// Nothing is lost and nothing doubled: a message is confirmed to its sender only once the
// server has answered a ping sent after it on the same stream (so it was routed and
// archived); what is not confirmed when the stream breaks is sent again, with the same id,
// after the reconnection; after every sign-in the client catches up from the archive, and
// the store keeps each message once whichever copy (live, offline, archived, resent) comes: a
// message is its sender's id in its conversation, so a peer reusing a friend's id sends a
// message of its own (one that came without an id is known by the server's id for it, see
// XmppMessageCodec). A delivery receipt goes out once the message is stored; a read marker only
// for a message that asked for one.
class XmppClient : public StoredMessagingClient {
    Q_OBJECT
public:
    // No store path: "messaging-xmpp" in the documents folder.
    explicit XmppClient(const XmppSettings &settings, const QString &storePath = {}, QObject *parent = nullptr);
    ~XmppClient() override;

    // The settings in force: the constructor's, with a private server's host, port and
    // domains from `configure` on top.
    XmppSettings settings() const { return m_settings.appliedTo(m_config); }
    // The resource every device of the app binds: a second sign-in ends the first one.
    static QString resource() { return QStringLiteral("velmora"); }
    // The largest message stanza sent: what Prosody and ejabberd take by default (256 KiB),
    // less room for what the server adds.
    static constexpr qsizetype MaxStanzaBytes = 255 * 1024;

    void configure(const ServerConfig &config) override;
    ServerConfig configuration() const override;
    void provisionAccount(const QString &username, const QString &password, QObject *context, Done completion) override;
    void updatePassword(const QString &password) override;
    // With auto-login on, the member's address and password are kept in the secret store
    // (SecretStore), and a start signs in again with them; off, they are removed. Where no
    // secret store takes them, auto-login goes off: the next start asks for the password.
    void setAutoLoginEnabled(bool enabled) override;
    void login(const QString &username, const QString &password, QObject *context, Then<LoginInfo> completion) override;
    void logoff(bool unbindPushDevice, QObject *context, Done completion) override;
    void resumeSession() override;
    ConnectionState connectionState() const override;
    void setApplicationActive(bool active) override;
    QString version() const override;

    void setGroupPushIgnored(const QString &groupId, bool ignored, QObject *context, Done completion) override;

    Message send(const Message &message) override;
    Message resend(const Message &message) override;
    void sendReadAck(const Message &message) override;
    void fetchThumbnail(const Message &message, QObject *context, Then<Message> completion) override;
    void fetchAttachment(const Message &message, QObject *context, Then<Message> completion) override;

    QString buddyName(const QString &username) const override;
    void fetchBuddies(QObject *context, Then<QList<Buddy>> completion) override;
    void fetchBlockedUsers(QObject *context, Then<QStringList> completion) override;
    void addBuddy(const QString &username, const QString &message, QObject *context, Done completion) override;
    void removeBuddy(const QString &username, QObject *context, Done completion) override;
    void answerBuddyRequest(const QString &username, bool accept, QObject *context, Done completion) override;
    void setBlocked(const QString &username, bool blocked, QObject *context, Done completion) override;
    void fetchRobots(QObject *context, Then<QList<MessagingRobot>> completion) override;

    void fetchMyGroups(QObject *context, Then<QList<MessagingGroup>> completion) override;
    void fetchGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion) override;
    void createGroup(const GroupDraft &draft, QObject *context, Then<MessagingGroup> completion) override;
    void changeOccupants(const QString &groupId, OccupantChange change, const QStringList &usernames,
                         const QString &welcomeMessage, QObject *context, Then<MessagingGroup> completion) override;
    void fetchGroupBans(const QString &groupId, QObject *context, Then<MessagingGroup> completion) override;
    void setGroupSubject(const QString &groupId, const QString &subject, QObject *context = nullptr,
                         Then<MessagingGroup> completion = {}) override;
    void leaveGroup(const QString &groupId, bool destroy, QObject *context, Done completion) override;
    void setGroupBlocked(const QString &groupId, bool blocked, QObject *context, Done completion) override;
    void answerJoinApplication(const QString &groupId, const QString &applicant, bool accept, const QString &reason,
                               QObject *context, Done completion) override;
    void declineGroupInvitation(const QString &groupId, const QString &inviter, const QString &reason, QObject *context,
                                Done completion) override;
    void fetchPublicGroups(const QString &cursor, int pageSize, QObject *context, Then<GroupPage> completion) override;
    void findPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion) override;
    void joinPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion) override;
    void applyToGroup(const QString &groupId, const QString &message, QObject *context, Done completion) override;

    void fetchChatrooms(QObject *context, Then<QList<MessagingChatroom>> completion) override;
    void fetchChatroom(const QString &chatroomId, QObject *context, Then<MessagingChatroom> completion) override;
    void joinChatroom(const QString &chatroomId, QObject *context, Then<MessagingChatroom> completion) override;
    void leaveChatroom(const QString &chatroomId, QObject *context, Done completion) override;

    void startCall(const QString &username, CallType type, int timeoutSeconds, QObject *context,
                   Then<CallSession> completion) override;
    void answerCall(const QString &sessionId) override;
    MessagingStatus endCall(const QString &sessionId, CallReason reason) override;
    void setCallMuted(const QString &sessionId, bool muted) override;
    void setRemoteVideoSink(const QString &sessionId, QVideoSink *sink, QSize size) override;
    bool setLocalVideoSink(const QString &sessionId, QVideoSink *sink, QSize size) override;
    void pushLocalVideoFrame(const QString &sessionId, const QByteArray &i420, int width, int height) override;
    CallStats callStats(const QString &sessionId) const override;
    // A call's media once it is made (the caller's at the start, the callee's on answering);
    // for tests and diagnostics.
    CallMedia *callMedia(const QString &sessionId) const;
    // Whether a device of the buddy `username` is online: only such a member can be called.
    bool isAvailable(const QString &username) const;
    // Whether the member `device` (a full address) belongs to is online on another device too.
    bool isAvailableBesides(const QString &device) const;
    // Whether `device` (a full address) said it is online: a buddy's device whose presence the
    // member sees.
    bool isDeviceAvailable(const QString &device) const;

Q_SIGNALS:
    // The partner's device got one of the member's messages (a delivery receipt).
    void deliveryReceiptReceived(const QString &conversationId, const QString &messageId);
    // The archive caught up after a sign-in or a reconnection, and the member's groups answered
    // their joins (or failed them); queued sends went out as soon as the archive had caught up.
    void sessionReady();

protected:
    void fetchOnArrival(const QString &messageId) override;

private:
    friend class XmppCalls;
    friend class XmppChatrooms;
    friend class XmppDiscovery;
    friend class XmppGroups;
    friend class XmppRooms;
    friend class XmppRoster;
    struct PendingLogin {
        QString username;
        Then<LoginInfo> completion; // held by its asker
    };

    XmppConnection *connection() const { return m_connection; }
    // The stream and the settings, for the protocol units that need no more of the client.
    XmppContext context() const
    {
        return XmppContext{m_connection, [this] { return settings(); }};
    }
    QString jidOf(const QString &username) const;
    // The address of a member's device of this app (one at a time: each binds resource()).
    QString appDeviceOf(const QString &username) const { return Jid::make(username, settings().domain, resource()); }
    // The user name of a member's address on our domain; empty for anyone else.
    QString usernameOf(const QString &jid) const;
    MessagingStatus unavailable() const override;
    void sendIq(const QString &type, const QString &to, const XmppStanza &payload, QObject *context,
                XmppConnection::Reply reply);
    // Sends `messages` and completes once the server has handled them: with the first error one
    // came back with, else with success when `barrier` (the server's domain, or the room they
    // went to) answers a request sent after them.
    void sendChecked(const QList<XmppStanza> &messages, const QString &barrier, QObject *context, Done completion);

    // --- connection
    void connectStream();
    void onOnline();
    void onEnded(XmppConnection::End reason, const MessagingStatus &error);
    void shutDown(bool appQuits);
    void finishEnded(XmppConnection::End reason, const MessagingStatus &error);
    // Whether the account service answers (anything but a server failure); false without an answer.
    void checkAccountService(std::function<void(bool up)> done);
    void finishLogin(const MessagingStatus &error);
    // The secret store's key for a member's credential: the member's address.
    QString credentialKey(const QString &username) const { return jidOf(username); }
    void keepCredential();
    void forgetCredential(const QString &username);
    void finishResume(const MessagingStatus &error);
    void scheduleReconnect();
    void startSession();
    void startSending();
    void finishSession();

    // --- what the server sends
    void onStanza(const XmppStanza &stanza);
    void onMessage(const XmppStanza &stanza);
    void onPresence(const XmppStanza &stanza);
    void onIq(const XmppStanza &stanza);
    void replyResult(const XmppStanza &iq);
    void replyError(const XmppStanza &iq, const QString &type, const QString &condition);
    bool isFromServer(const XmppStanza &stanza) const;

    // --- messages
    Message submit(Message message);
    void pumpOutgoing();
    bool uploadNext(const Message &message);
    void uploadPortable(const QString &messageId, int index, const QString &voicePath);
    // The room a group or chatroom message goes to.
    QString roomOf(const Message &message) const;
    XmppStanza stanzaOf(const Message &message) const;
    // What a bot gets for the member's text to it: the value of the quick response (XEP-0439)
    // the text names in the latest of its menus that offers it; empty when it names none.
    QString quickResponseValue(const Message &message) const;
    void transmit(const Message &message);
    void confirmSent();
    // Ends the send of a message, with the others ended in this pass of the event loop.
    void finishSend(const QString &messageId, const MessagingStatus &error);
    // Ends several sends (message id, and the error when it failed) in one store transaction.
    void finishSends(const QList<std::pair<QString, MessagingStatus>> &outcomes);
    // An error that came back for one of the member's messages to `conversationId`.
    void onBounce(const XmppStanza &stanza, const QString &conversationId);
    void onChatMessage(const XmppStanza &stanza, const QString &sender);
    // How a message from `sender` is read: ids of the `archive` taken, links to the server's
    // files fetched.
    MessageOrigin messageOrigin(const QString &archive, const QString &sender, qint64 time) const;
    void arrive(const Message &message, bool waited);
    void storeArrivals();
    // A message of the member's own archive (`forwarded` holds it) during a catch-up; new
    // messages go to `batch`. `firstTime` on a device reading the archive from its start.
    void onArchived(const XmppStanza &forwarded, QList<Message> &batch, bool firstTime);
    std::optional<Message> ownMessage(const QString &conversationId, const QString &remoteId) const;
    void onReceipt(const QString &sender, const QString &remoteId);
    // Whether `partner`'s device of this app is online: its capabilities name the app's node.
    bool hasAppDeviceOnline(const QString &partner) const;
    // Sends again to `device`, `partner`'s device of this app that came online, what of `owed`
    // went to the partner while it was online and has no receipt yet: a clustered server confirms a message once
    // it routed it, and loses it when the partner's node dies before delivering. Only such a
    // device, which keeps each message once by its id, gets a message again (a standard client
    // catches up from the archive, and would show a copy it got twice twice), and only where its
    // verified capabilities include receipts. Each message goes again once, and once more where
    // the server returns it from that device (onBounce).
    void resendUnreceipted(const QString &partner, const QString &device, const QSet<QString> &owed);
    // Sends the member's message `messageId` again to the partner's `device` alone.
    void sendAgain(const QString &messageId, const QString &device);
    void forgetUnreceipted(const QString &partner, const QString &messageId);
    // A chat marker: the partner's device has the message and every earlier one.
    void onMarker(const QString &sender, const QString &remoteId);
    // Forgets `messageId` and every earlier one still waiting for the partner's receipt.
    void forgetMarked(const QString &sender, const QString &messageId);
    // A read marker (displayed or acknowledged) from `device`, one of partner `sender`'s, for
    // `remoteId`.
    void onDisplayed(const QString &device, const QString &sender, const QString &remoteId);
    void fetchStored(const Message &message, bool thumbnails, QObject *context, Then<Message> completion);
    void downloadBodies(const QString &messageId, bool thumbnails,
                        std::function<void(const Message &, const MessagingStatus &)> done);
    // The thumbnail of a stored body's picture, made from its file.
    void makeThumbnail(const QString &messageId, int index, std::function<void()> then);

    // --- the archive
    // Pages through the archive of `archiveJid` (empty: the member's own) after `afterId`,
    // handing each archived stanza to `item`; `done` gets the last archive id read.
    void queryArchive(const QString &archiveJid, const QString &afterId,
                      std::function<void(const XmppStanza &forwarded)> item,
                      std::function<void(const QString &lastId, const MessagingStatus &error)> done);
    void queryArchivePage(const QString &archiveJid, const QString &afterId, const QString &lastSeen,
                          std::function<void(const XmppStanza &forwarded)> item,
                          std::function<void(const QString &lastId, const MessagingStatus &error)> done);
    void catchUp(std::function<void()> done);
    // Stores what a catch-up gathered once it fills a page of the archive.
    void keepArchivedPage(QList<Message> &batch);

    XmppSettings m_settings;
    ServerConfig m_config;
    XmppConnection *m_connection = nullptr;
    XmppFileTransfer *m_files = nullptr;
    XmppRooms *m_rooms = nullptr;
    XmppGroups *m_groups = nullptr;
    XmppChatrooms *m_chatrooms = nullptr;
    XmppRoster *m_roster = nullptr;
    XmppRobots *m_robots = nullptr;
    XmppCalls *m_calls = nullptr;
    XmppDiscovery *m_discovery = nullptr;
    ConnectionState m_state = ConnectionState::Disconnected;
    // Kept in memory for reconnections during this run, never stored or logged.
    QString m_password;
    std::optional<PendingLogin> m_login;
    // A start's sign-in with the kept credential, under way until the first stream is up or refused.
    bool m_resuming = false;
    bool m_wasOnline = false;
    bool m_sending = false; // the session's queue runs
    // Whether the member's server stamps his messages with its archive's ids (and so drops one
    // a sender put in his name): only then is an id "by" his account the archive's.
    bool m_accountStamps = false;
    QTimer m_reconnectTimer;
    QElapsedTimer m_sessionClock; // for the debug log: how long signing in takes
    int m_reconnectAttempts = 0;
    QNetworkAccessManager *m_network = nullptr; // asks the account service whether it is up; made at first need

    // Sending: ids in the order they go out; one upload at a time keeps that order.
    QStringList m_queue;
    bool m_uploading = false;
    // Voice notes that go without their Ogg Opus copy this run (it could not be made or put).
    QSet<QString> m_unportable;
    QStringList m_unconfirmed;
    QHash<QString, MessagingStatus> m_bounced;
    // By partner, the one-to-one messages that went while the partner's device of this app was
    // online and have neither a receipt yet nor gone again, oldest first; kept for this run
    // only, up to kMaxUnreceipted a partner.
    QHash<QString, QStringList> m_unreceipted;
    // How often each message sent again came back from the device it went to.
    QHash<QString, int> m_resendsReturned;
    QTimer m_confirmTimer;
    // Sends ended one by one (a receipt before the confirmation, a bounce), stored together.
    QList<std::pair<QString, MessagingStatus>> m_finished;
    QTimer m_finishTimer;
    QList<Message> m_arrivals;
    QList<Message> m_waitedArrivals;
    // Receipts asked for by arrivals (sender, id as sent), sent once they are stored.
    QList<std::pair<QString, QString>> m_receipts;
    QTimer m_arrivalTimer;

    // Messages sent by sendChecked, by id: where they went and the error that came back.
    struct Checked {
        QString to;
        MessagingStatus error;
    };
    QHash<QString, Checked> m_checked;

    // Archive queries under way, by query id: their archive's address and item handler.
    struct ArchiveQuery {
        QString archiveJid;
        std::function<void(const XmppStanza &)> item;
    };
    QHash<QString, ArchiveQuery> m_archiveQueries;
};
