#pragma once

#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/xmpp/XmppStanza.h"

#include <QHash>
#include <QObject>
#include <QSet>

class XmppClient;

// Buddies and the block list for XmppClient: the roster with presence subscriptions (a friend
// request is a subscription with its message, accepted both ways), XEP-0191 for blocking.
// Only the member's own account may push roster and block list changes; pushes about an entry
// the member is changing wait until its request is answered, so the completion comes first.
// A request goes with a stored note to the account, which its server refuses where there is no
// such account (a subscription alone would vanish there); a request may be sent again.
// The member's changes (a request, an answer, a removal, a block) are kept until the server has
// answered them: one the server is slow to answer goes again on the same stream (each is the
// same change when taken twice), one whose stream ended goes again on the next, and its asker
// hears only the server's answer, or that it failed when no stream came back in time or the
// member signed out.
class XmppRoster : public QObject {
    Q_OBJECT
public:
    // Names kept are cut to this: longer than any list shows.
    static constexpr qsizetype MaxNameLength = 255;
    // How long a change whose stream ended waits for the next before it fails: a screen may
    // wait on it.
    static constexpr int kReturnMs = 60000;

    explicit XmppRoster(XmppClient *client);

    // `resumes`: a stream comes back for the same member, on which the kept changes go again;
    // else they fail.
    void sessionEnded(bool resumes);
    // A stream is up for the member: the changes it ended on the way go again.
    void sessionStarted();
    void onPresence(const XmppStanza &presence);
    // A roster or block list push from the member's own account; false when `iq` is none.
    bool onPush(const XmppStanza &iq);
    // Whether the member is online on any device (buddies only: others show none).
    bool isAvailable(const QString &username) const { return m_available.contains(username); }
    // Whether the buddy's device `resource` said it is online.
    bool isAvailableOn(const QString &username, const QString &resource) const
    {
        return m_available.value(username).contains(resource);
    }
    // Whether this stream has brought any word of the member's devices, online or not: before it,
    // one may be online without the member's device knowing.
    bool isHeard(const QString &username) const { return m_heard.contains(username); }
    // Whether the member is online on a device besides `resource`.
    bool isAvailableBesides(const QString &username, const QString &resource) const
    {
        const QSet<QString> resources = m_available.value(username);
        return resources.size() > 1 || (resources.size() == 1 && !resources.contains(resource));
    }

    // The buddies a roster lists; its requests without an answer are noted, so that their
    // answer is reported once, whether the roster change or the answer comes first, and the
    // names it gives are kept.
    QList<Buddy> rosterFrom(const XmppStanza &query);
    // The name the member's roster gives `username` (any client of the member's may set one);
    // empty when it gives none.
    QString rosterName(const QString &username) const { return m_names.value(username); }
    void fetchBuddies(QObject *context, MessagingClient::Then<QList<Buddy>> completion);
    void addBuddy(const QString &username, const QString &message, QObject *context, MessagingClient::Done completion);
    void removeBuddy(const QString &username, QObject *context, MessagingClient::Done completion);
    void answerBuddyRequest(const QString &username, bool accept, QObject *context, MessagingClient::Done completion);
    void fetchBlockedUsers(QObject *context, MessagingClient::Then<QStringList> completion);
    void setBlocked(const QString &username, bool blocked, QObject *context, MessagingClient::Done completion);

Q_SIGNALS:
    // A roster name was given, changed or taken away.
    void namesChanged();

private:
    // A change the member made, kept until the server has answered it.
    struct Change {
        enum class Kind { Request, Answer, Removal, Block };
        Kind kind = Kind::Request;
        QString username;
        QString message; // a request's; null when it has none
        bool yes = true; // an answer's acceptance, or block rather than unblock
        MessagingClient::Done completion; // held by its asker
        quint64 id = 0;
        int tries = 0;
    };
    using Answer = std::function<void(const MessagingStatus &)>;
    void make(Change change);
    void perform(quint64 id);
    // The server's answer to the `attempt` of change `id`: with `again`, a timed-out or lost one
    // is no answer, and the change goes again (at once while the stream is up, else on the next
    // one if it comes within kReturnMs).
    void settle(quint64 id, int attempt, MessagingStatus answer, bool again = true);
    void sendRequest(const QString &username, const QString &message, Answer done);
    // Sends `presences` about `username`; `done` once the server has taken them.
    void sendPresences(const QString &username, const QList<XmppStanza> &presences, Answer done);
    XmppStanza presenceTo(const QString &username, const QString &type) const;
    void applyRosterPush(const XmppStanza &query);
    void applyBlockPush(const XmppStanza &push);
    // Sets or removes the member's roster item; the roster pushes about `username` wait until
    // the server has answered, whoever asked.
    void setRosterItem(const QString &username, bool remove, MessagingClient::Done completion);
    void holdPushes(const QString &key, bool hold);
    void reportAnswer(const QString &username, bool accepted);

    XmppClient *m_client;
    // The resources each buddy is online with: one going offline leaves the others on.
    QHash<QString, QSet<QString>> m_available;
    QSet<QString> m_heard;
    QHash<QString, QList<XmppStanza>> m_heldPushes;
    QSet<QString> m_holding;
    QSet<QString> m_asking; // the member's requests without an answer yet
    QHash<QString, QString> m_names; // roster names, by user name
    QList<Change> m_changes; // made and not yet answered, oldest first
    quint64 m_lastChange = 0;
};
