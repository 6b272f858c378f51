/*
 * Records which group notices were already acted on, in the member's store, keyed by kind, sender
 * and id, and limits how many of one sender's notices are told alone each minute. take and release
 * go into a pending hash that a zero-delay timer flushes through write; write stores the takes,
 * deletes the releases, and calls bound once kBoundEvery notices have been written since the last
 * bounding. store() moves the former settings list into the table once per account. tellsAlone
 * keeps a one-minute window per sender, and tellHeld, run by a timer or by sessionEnded, calls
 * each ended window's latest callback with its held count.
 */
#include "platform/messaging/xmpp/XmppNotices.h"

#include "platform/foundation/Scheduler.h"

#include <QJsonArray>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

namespace {
// The next sign-in's catch-up reads again what came live: far more than a sender's notices in a
// session; a flood beyond it pushes out only the sender's own, which are told together again.
constexpr int kKeptPerSender = 2000;
// The bound on a whole kind's rows, ten senders' worth at the per-sender bound.
constexpr int kKeptOfAKind = 20000;
// Notices written between two boundings of the table (each reads a sender's, a kind's rows):
// what a bound is passed by at most.
constexpr int kBoundEvery = 200;
constexpr qint64 kMinuteMs = 60000;
// The single list, newest last, the notices handled were once kept in.
const QString kFormerList = QStringLiteral("xmpp.group.notices");
} // namespace

XmppNotices::XmppNotices(QObject *parent, std::function<MessageStore *()> store, std::function<QString()> account)
    : QObject(parent)
    , m_store(std::move(store))
    , m_account(std::move(account))
{
    // Started at 0 by note, so everything noted in one turn of the event loop is written in one
    // batch.
    m_writeTimer.setSingleShot(true);
    connect(&m_writeTimer, &QTimer::timeout, this, &XmppNotices::write);
    m_windowTimer.setSingleShot(true);
    // On a timeout only the windows whose minute is over are told; the rest keep counting.
    connect(&m_windowTimer, &QTimer::timeout, this, [this] { tellHeld(false); });
}

MessageStore *XmppNotices::store()
{
    MessageStore *store = m_store();
    if (!store || m_migratedFor == m_account())
        return store;
    // Set before looking at the setting, so an account without a former list is not read again on
    // every call.
    m_migratedFor = m_account();
    const QJsonValue former = store->setting(kFormerList);
    if (!former.isArray())
        return store;
    // Each key is "<sender>/<id>"; the rooms' senders are addresses, the members' names.
    QList<MessageStore::HandledNotice> moved;
    for (const QJsonValue &value : former.toArray()) {
        const QString key = value.toString();
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        // A key with no slash, or one starting with a slash, has no sender and is dropped;
        // "room@host/abc" gives sender "room@host", id "abc", kind Room.
        if (slash <= 0)
            continue;
        const QString sender = key.left(slash);
        const Kind kind = sender.contains(QLatin1Char('@')) ? Kind::Room : Kind::Member;
        moved.append({int(kind), sender, key.mid(slash + 1)});
    }
    store->keepHandledNotices(moved, Scheduler::current()->now());
    QSet<std::pair<int, QString>> senders;
    for (const MessageStore::HandledNotice &notice : std::as_const(moved))
        senders.insert({notice.kind, notice.sender});
    // Only the senders just moved are bounded, at the same limits that write's bounding uses.
    store->boundHandledNotices(senders, kKeptPerSender, kKeptOfAKind);
    // Cleared so the move does not run again at the next sign-in.
    store->setSetting(kFormerList, QJsonValue::Null);
    qCInfo(lcXmpp) << "moved" << moved.size() << "handled group notices into their table";
    return store;
}

QString XmppNotices::pendingKey(const MessageStore::HandledNotice &notice)
{
    // Kind, sender and id joined by newlines: kind 0, sender "a", id "b" give "0\na\nb".
    return QString::number(notice.kind) + QLatin1Char('\n') + notice.sender + QLatin1Char('\n') + notice.key;
}

bool XmppNotices::isTaken(Kind kind, const QString &sender, const QString &id)
{
    MessageStore *kept = store();
    if (id.isEmpty() || !kept)
        return false;
    const MessageStore::HandledNotice notice{int(kind), sender, id};
    const auto pending = m_pending.constFind(pendingKey(notice));
    // What is pending for the current account is newer than the store and wins, including a
    // release not yet written; entries pending for another account are ignored.
    if (pending != m_pending.cend() && m_pendingFor == m_account())
        return pending->taken;
    return kept->isNoticeHandled(notice);
}

bool XmppNotices::take(Kind kind, const QString &sender, const QString &id)
{
    // Without an id or a store the notice counts as new every time, and nothing is noted.
    if (id.isEmpty() || !store())
        return true;
    if (isTaken(kind, sender, id))
        return false;
    note({int(kind), sender, id}, true);
    return true;
}

void XmppNotices::release(Kind kind, const QString &sender, const QString &id)
{
    if (id.isEmpty() || !store())
        return;
    note({int(kind), sender, id}, false);
}

void XmppNotices::note(const MessageStore::HandledNotice &notice, bool taken)
{
    // Notices pending for a former account go through write first, so the hash never mixes
    // accounts.
    if (m_pendingFor != m_account())
        write();
    m_pendingFor = m_account();
    m_pending.insert(pendingKey(notice), {notice, taken});
    if (!m_writeTimer.isActive())
        m_writeTimer.start(0);
}

void XmppNotices::write()
{
    m_writeTimer.stop();
    // The hash is emptied whatever follows, so a batch dropped below is not tried again.
    const QHash<QString, Pending> pending = std::exchange(m_pending, {});
    MessageStore *kept = m_store();
    // Taken for an account since signed out: its store is gone.
    if (!kept || m_pendingFor != m_account()) {
        // The senders waiting to be bounded belonged to that account too.
        m_unbounded.clear();
        m_sinceBound = 0;
        return;
    }
    QList<MessageStore::HandledNotice> taken;
    for (const Pending &notice : pending) {
        if (notice.taken) {
            taken.append(notice.notice);
            m_unbounded.insert({notice.notice.kind, notice.notice.sender});
        } else {
            // A release deletes its row at once; the takes are stored together in one call below.
            kept->forgetHandledNotice(notice.notice);
        }
    }
    kept->keepHandledNotices(taken, Scheduler::current()->now());
    m_sinceBound += int(taken.size());
    // For example, batches of 70, 70 and 70 reach 210, which triggers bounding; the count then
    // restarts at zero.
    if (m_sinceBound >= kBoundEvery)
        bound();
}

void XmppNotices::bound()
{
    // Bounds only the store of the account that wrote; the set and the count are cleared either
    // way.
    if (MessageStore *kept = m_store(); kept && m_pendingFor == m_account())
        kept->boundHandledNotices(m_unbounded, kKeptPerSender, kKeptOfAKind);
    m_unbounded.clear();
    m_sinceBound = 0;
}

bool XmppNotices::tellsAlone(const QString &sender, std::function<void(int held)> together)
{
    const qint64 now = Scheduler::current()->now();
    Window &window = m_windows[sender];
    // A new window starts when none has told yet, when the minute has passed, or when the clock
    // went back; the old window's held count is told first.
    if (window.told == 0 || now - window.start >= kMinuteMs || now < window.start) {
        if (window.held > 0)
            window.together(window.held);
        window = Window{now, 0, 0, {}};
    }
    // One timer serves every sender; tellHeld restarts it for the earliest end still ahead.
    if (!m_windowTimer.isActive())
        m_windowTimer.start(int(kMinuteMs));
    // With kAlonePerMinute at 20, the 21st notice in one minute returns false and is counted as
    // held.
    if (window.told < kAlonePerMinute) {
        ++window.told;
        return true;
    }
    if (window.held == 0)
        qCWarning(lcXmpp) << "a sender's group notices come faster than" << kAlonePerMinute
                          << "a minute: the rest of the minute's are told together";
    ++window.held;
    // Only the latest callback is kept, and it is told the whole held count.
    window.together = std::move(together);
    return false;
}

void XmppNotices::tellHeld(bool all)
{
    const qint64 now = Scheduler::current()->now();
    qint64 nextEnd = -1;
    for (auto window = m_windows.begin(); window != m_windows.end();) {
        const qint64 end = window->start + kMinuteMs;
        // With all set, every window is told and erased, even one whose minute is still running.
        if (!all && now >= window->start && now < end) {
            nextEnd = nextEnd < 0 ? end : std::min(nextEnd, end);
            ++window;
            continue;
        }
        // Erased first: telling may start another window.
        const Window ended = std::move(*window);
        window = m_windows.erase(window);
        if (ended.held > 0)
            ended.together(ended.held);
    }
    if (nextEnd >= 0)
        m_windowTimer.start(int(nextEnd - now));
    else
        m_windowTimer.stop();
}

void XmppNotices::sessionEnded()
{
    // Held notices are told first, then the pending ones are written, then every sender written
    // since the last bounding is bounded.
    tellHeld(true);
    write();
    bound();
}
