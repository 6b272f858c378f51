#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

class ProsodyServer;
class XmppClient;

// A standard XMPP client as a member's partner: slixmpp (Debian's python3-slixmpp) run by
// slixmpp-peer.py (named by VELMORA_SLIXMPP_PEER, which ctest sets), signed in to the test's
// server as an account of its own, as one device (its resource) of it. Requests go to it as JSON objects; what it reports (its
// answers, the messages and presences it got) is kept as JSON objects, oldest first.
class SlixmppPeer {
public:
    // How it treats delivery receipts: answers them, answers them for texts but not for files
    // (as Dino does), advertises them but sends none, or does not speak them at all.
    enum class Receipts { Auto, Texts, Silent, None };

    // `capsNode`, when given, is the node its capabilities name instead of slixmpp's;
    // `identity` ("category/type/name"), what it says it is instead of a person's client
    // ("client/bot/NAME": a bot).
    SlixmppPeer(const ProsodyServer &server, const QString &username, Receipts receipts = Receipts::Auto,
                const QString &resource = QStringLiteral("slixmpp"), const QString &capsNode = {},
                const QString &identity = {});
    ~SlixmppPeer();
    SlixmppPeer(const SlixmppPeer &) = delete;
    SlixmppPeer &operator=(const SlixmppPeer &) = delete;

    // Makes the account (the test's app server knows it from then on), starts the client and
    // waits until it is online; false with the reason in `output()` otherwise.
    bool start();
    QString username() const { return m_username; }
    QString bareJid() const;
    QString fullJid() const { return m_fullJid; }
    // Sends `request` ({"op": ...}) and waits for its answer; an object with "error" when it
    // failed or did not answer.
    QJsonObject call(QJsonObject request);
    // What it reported as `event` ("message", "presence"), oldest first.
    QList<QJsonObject> events(const QString &event) const;
    // The messages with a body that came from `username`'s devices.
    QList<QJsonObject> textsFrom(const QString &username) const;
    // What the script wrote on its error output (slixmpp's log), for a failing test.
    QString output() const { return m_errors; }
    // Prints what it saw and said (its events, then the end of its log), to tell why a case failed.
    void printLog() const;
    // The member signed in on `app` asks it for its friendship; it accepts and asks back. True
    // once the app lists it as a friend and it sees the member's device online, and that device
    // has answered a question it asked after that: what follows comes after the friendship.
    bool befriend(XmppClient &app);

private:
    void read();

    const ProsodyServer &m_server;
    QString m_username;
    Receipts m_receipts;
    QString m_resource;
    QString m_capsNode;
    QString m_identity;
    QProcess m_process;
    QByteArray m_pending;
    QString m_errors;
    QString m_fullJid;
    QList<QJsonObject> m_events;
    int m_seq = 0;
};
