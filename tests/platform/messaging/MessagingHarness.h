#pragma once

#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/RemotePeer.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

// An embedded server in memory with accounts, and clients that keep their stores in a
// temporary folder. Everything the service answers is queued, so tests settle() before looking.
class MessagingHarness {
public:
    static constexpr const char *Password = "secret";

    MessagingHarness();
    ~MessagingHarness();

    EmbeddedServer &server() { return *m_server; }
    void addAccounts(const QStringList &usernames);
    // A client whose store lives in the folder `device`; the same device gives the same store.
    std::unique_ptr<EmbeddedClient> makeClient(const QString &device);
    // Signs in, settles, and answers whether it worked.
    static bool signIn(EmbeddedClient &client, const QString &username);
    RemotePeer peer(const QString &username) { return m_server->peer(username); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Delivers everything queued, including what the deliveries queue in turn.
    static void settle();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<EmbeddedServer> m_server;
};

// Everything a client signals, in order, by signal name with simple arguments.
class EventLog : public QObject {
    Q_OBJECT
public:
    struct Event {
        QString name;
        QVariantList args;
    };

    explicit EventLog(MessagingClient *client);

    // Adds a line (a completion, for instance) in order with the signals.
    void note(const QString &name, const QVariantList &args = {}) { m_events.append(Event{name, args}); }
    QStringList names() const;
    QList<Event> events(const QString &name) const;
    int count(const QString &name) const { return int(events(name).size()); }
    void clear() { m_events.clear(); }
    // Runs a request on the client, notes its completion in the log, and answers its outcome.
    MessagingStatus awaitDone(const std::function<void(QObject *, MessagingClient::Done)> &call);

    QList<Message> received;
    QList<Message> offline;
    QList<QPair<Message, MessagingStatus>> sent;
    QList<Message> attachments;

private:
    MessagingClient *m_client;
    QList<Event> m_events;
};
