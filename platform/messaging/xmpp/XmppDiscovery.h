#pragma once

#include "platform/messaging/xmpp/XmppStanza.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>

class XmppClient;

// Service discovery (XEP-0030) and entity capabilities (XEP-0115) for XmppClient: what the
// member's device answers a peer that asks what it speaks (other clients show their call
// button from it), the capabilities every available presence of its carries, and what the
// partners' devices speak, read from their presences' capabilities. A partner's features are
// asked for only when a rule needs them, once a verification string, and taken only where the
// answer hashes to that string: an answer that does not (or that XEP-0115 calls ill-formed, or
// that came for a hash it does not name) is never cached nor used for a decision.
class XmppDiscovery : public QObject {
    Q_OBJECT
public:
    using Features = QSet<QString>;
    // What a device says it is: "client"/"bot" for an automated client, say.
    struct Identity {
        QString category;
        QString type;
        QString name;
    };
    // What a device's verified answer says: what it speaks and what it is.
    struct Capabilities {
        Features features;
        QList<Identity> identities;
    };

    explicit XmppDiscovery(XmppClient *client);

    // The node that names the app in its capabilities.
    static QString node();
    // Everything the member's device speaks: the one list the answer and the hash come from.
    static QStringList features();
    // The answer to disco#info for the device (with `node` when it was asked for one).
    static XmppStanza info(const QString &node = {});
    // The <c/> of the member's available presences.
    static XmppStanza caps();
    // The verification string (sha-1, base64) of a disco#info answer, each factor with its "<"
    // escaped as "&lt;" so that no two answers share their input; empty when the answer is
    // ill-formed: it repeats an identity, a feature or a form type, a form names several, or a
    // factor holds the escape "&lt;" itself.
    static QString verification(const XmppStanza &query);

    // Answers a disco#info request to the device; false when `iq` is none.
    bool onIq(const XmppStanza &iq);
    // A peer's presence: its capabilities, or that the device left. True when a device came
    // online: its first available presence since it was last seen leaving (or since this
    // device's own session began), or the same presence again. A device of the app announces
    // itself once a session, so the same again is a new session whose start nobody reported: a
    // server's node that dies tells no one its devices left, and they come back through another.
    bool onPresence(const XmppStanza &presence);
    void sessionEnded();
    // Hands `then` the verified capabilities of the device `fullJid` once known, asking it when
    // they are not cached: empty for a device that named no capabilities, did not answer,
    // answered what its capabilities' hash does not match, or whose session ended first. Each
    // session of a device is asked for itself. Called once, while `context` (not null) lives.
    void whenKnown(const QString &fullJid, QObject *context, std::function<void(const Capabilities &)> then);
    // Whether the available device `fullJid` names this app's node in its capabilities. Its own
    // word: the hash covers what a device speaks, not what it is called.
    bool namesAppNode(const QString &fullJid) const;

private:
    struct Device {
        QString node;
        QString ver;
        bool sha1 = false;
        QString shown; // what else the presence says: availability, status, priority
        bool operator==(const Device &) const = default;
    };
    struct Waiting {
        QPointer<QObject> context;
        std::function<void(const Capabilities &)> then;
    };
    // A question out to one session of a device, and who waits for its answer.
    struct Question {
        quint64 number = 0;
        QList<Waiting> waiting;
    };
    void ask(const QString &fullJid, const Device &device);
    void answerWaiting(const QString &fullJid, const Capabilities &capabilities);
    // The session the question to `fullJid` went to has ended: its answer, should one still come,
    // is no one's, and what waited for it learns nothing.
    void dropQuestion(const QString &fullJid);

    XmppClient *m_client;
    QHash<QString, Device> m_devices; // by full address, while the device is available
    QHash<QString, Capabilities> m_verified; // by verification string
    QHash<QString, Question> m_questions; // by full address, while a question is out
    quint64 m_asked = 0;
};
