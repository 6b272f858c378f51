#pragma once

#include "platform/messaging/MessageStore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

// The group notices handled, for XmppGroups: invitations and declines from the rooms, and
// applications, answers and leaves from members. Notices come again (the next sign-in's
// catch-up reads from the archive what came live, a server hands on the copy it kept for an
// offline member as well): each is acted on once, known by its sender and its id. They are kept
// in the member's store, the rooms' apart from the members', each sender's bounded and each
// kind's, so no number of one sender's notices pushes another's out. What is taken is written
// once per turn of the event loop, a burst in one transaction; the bounds are applied every few
// hundred notices written, and at the session's end.
//
// A sender's notices told the member are bounded too: beyond kAlonePerMinute in a minute the
// rest are told together, once the minute is over, as one line saying how many.
class XmppNotices : public QObject {
    Q_OBJECT
public:
    // What a flood of one kind must not push out of the other.
    enum class Kind { Room = 0, Member = 1 };

    static constexpr int kAlonePerMinute = 20;

    // The member's store and his account, while signed in (else null and empty).
    XmppNotices(QObject *parent, std::function<MessageStore *()> store, std::function<QString()> account);

    bool isTaken(Kind kind, const QString &sender, const QString &id);
    // Whether the notice is new, which it then no longer is. A notice without an id cannot be
    // told from another: it is always new.
    bool take(Kind kind, const QString &sender, const QString &id);
    // A notice whose handling failed: a copy of it may try again.
    void release(Kind kind, const QString &sender, const QString &id);

    // Whether `sender`'s notice is told on its own (`sender` may add a sort of notice, to count
    // those apart). Beyond the bound it is not: `together` is then kept, the latest one, and
    // called once at the minute's end (or the session's) with how many were held back.
    bool tellsAlone(const QString &sender, std::function<void(int held)> together);
    // The stream ended: what was held back is told, what was taken written.
    void sessionEnded();
    // Writes what was taken into the store it was taken for.
    void write();

private:
    struct Window {
        qint64 start = 0;
        int told = 0;
        int held = 0;
        std::function<void(int)> together;
    };

    // The store the notices are kept in, its keys of the former single list moved into the
    // table once.
    MessageStore *store();
    static QString pendingKey(const MessageStore::HandledNotice &notice);
    // Keeps the notice taken or released until the next write.
    void note(const MessageStore::HandledNotice &notice, bool taken);
    // Holds the senders written since the last bounding to their bounds.
    void bound();
    // Tells what the senders' minutes held back: those over, or all.
    void tellHeld(bool all);

    struct Pending {
        MessageStore::HandledNotice notice;
        bool taken = false; // else released
    };

    std::function<MessageStore *()> m_store;
    std::function<QString()> m_account;
    QString m_migratedFor; // the account whose former list was looked for
    QString m_pendingFor; // the account of what waits to be written
    QHash<QString, Pending> m_pending; // since the last write
    QSet<std::pair<int, QString>> m_unbounded; // (kind, sender) written since the last bounding
    int m_sinceBound = 0;
    QTimer m_writeTimer;
    QHash<QString, Window> m_windows; // by sender
    QTimer m_windowTimer;
};
