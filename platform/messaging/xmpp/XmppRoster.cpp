/*
 * Carries out the member's buddy and block list changes, and keeps the presence and roster state
 * that follows from the server's stanzas. Each public request checks the stream and its arguments.
 * make() then keeps a Change under a new id and perform() sends it. settle() takes the server's
 * answer for that exact attempt, sends the change again after a lost or timed-out answer, and
 * otherwise completes the asker and drops the change. While a request about a user, or about the
 * block list under the key "#blocklist", is out, holdPushes() parks incoming pushes for that key
 * and applies them once the server has answered. Incoming presence updates which devices are
 * online, who has been heard from and the answers to pending requests.
 */
#include "platform/messaging/xmpp/XmppRoster.h"

#include "platform/messaging/xmpp/XmppClient.h"
#include "platform/messaging/xmpp/XmppConnection.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QLoggingCategory>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

XmppRoster::XmppRoster(XmppClient *client)
    : QObject(client)
    , m_client(client)
{
}

// Presence, heard, pending-request and held-push state belongs to the stream that ended, so it is
// always cleared. The kept changes survive only when a stream for the same member follows;
// otherwise each fails with a Network error to its asker.
void XmppRoster::sessionEnded(bool resumes)
{
    m_asking.clear(); // the next roster notes them again
    m_names.clear();
    m_available.clear();
    m_heard.clear();
    // A held push is dropped with its stream; a later holdPushes(key, false) from an answer still
    // pending then finds nothing to apply.
    m_heldPushes.clear();
    m_holding.clear();
    if (resumes)
        return;
    // std::exchange empties m_changes before any completion runs, so a completion that makes a new
    // change does not alter the list being walked.
    const QList<Change> dropped = std::exchange(m_changes, {});
    for (const Change &change : dropped)
        m_client->complete(nullptr, change.completion,
                           messagingFailure(MessagingErrorCode::Network, "connection to the messaging server lost"));
}

void XmppRoster::sessionStarted()
{
    // Oldest first: a later change about the same member lands after an earlier one.
    QList<quint64> kept;
    // Only ids are collected, and perform() looks each one up again, so the walk stays valid even
    // if a change is settled and erased while the others are sent.
    for (const Change &change : std::as_const(m_changes))
        kept.append(change.id);
    if (!kept.isEmpty())
        qCInfo(lcXmpp) << kept.size() << "roster changes the last stream ended on go again";
    for (quint64 id : std::as_const(kept))
        perform(id);
}

void XmppRoster::make(Change change)
{
    // Ids start at 1 and only grow, so 0 never names a kept change. The change is stored before it
    // is sent, so settle() finds it even when the answer comes back at once.
    change.id = ++m_lastChange;
    m_changes.append(std::move(change));
    perform(m_lastChange);
}

void XmppRoster::perform(quint64 id)
{
    const auto it = std::find_if(m_changes.begin(), m_changes.end(),
                                 [id](const Change &change) { return change.id == id; });
    if (it == m_changes.end())
        return;
    // Each attempt's callback carries its own number, so settle() ignores an answer from an
    // attempt that a later one replaced. For example, try 1 is lost and the change goes again as
    // try 2; a late callback for try 1 no longer matches tries == 2 and changes nothing.
    const int attempt = ++it->tries;
    Answer done = [this, id, attempt](const MessagingStatus &answer) { settle(id, attempt, answer); };
    switch (it->kind) {
    case Change::Kind::Request:
        sendRequest(it->username, it->message, std::move(done));
        break;
    case Change::Kind::Answer:
        // Accepting approves the asker and asks back: the friendship goes both ways.
        sendPresences(it->username,
                      it->yes ? QList<XmppStanza>{presenceTo(it->username, QStringLiteral("subscribed")),
                                                  presenceTo(it->username, QStringLiteral("subscribe"))}
                              : QList<XmppStanza>{presenceTo(it->username, QStringLiteral("unsubscribed"))},
                      std::move(done));
        break;
    case Change::Kind::Removal:
        setRosterItem(it->username, true, std::move(done));
        break;
    case Change::Kind::Block: {
        const QString username = it->username;
        const bool blocked = it->yes;
        // The iq holds a block or unblock element with one item naming the user's address.
        XmppStanza change(blocked ? QStringLiteral("block") : QStringLiteral("unblock"), XmppNs::Blocking);
        change.addChild(XmppStanza(QStringLiteral("item")))
            .setAttribute(QStringLiteral("jid"), m_client->jidOf(username));
        // Block list pushes wait under "#blocklist" while this set is out.
        holdPushes(QStringLiteral("#blocklist"), true);
        m_client->sendIq(QStringLiteral("set"), {}, change, this,
                         [this, username, blocked, done](const XmppStanza &, const MessagingStatus &failed) {
                             if (!failed) {
                                 // The server's own push says the same; whichever comes first counts.
                                 QStringList list = m_client->blockedUsers();
                                 list.removeAll(username);
                                 if (blocked)
                                     list.append(username);
                                 m_client->setBlockedLocally(list);
                                 // The server's push for this same change is dropped, because the
                                 // list is already updated. After a failure, any held pushes are
                                 // applied as they came.
                                 m_heldPushes.remove(QStringLiteral("#blocklist"));
                             }
                             // Released on failure too; in that case the held pushes are applied
                             // before the asker hears the answer.
                             holdPushes(QStringLiteral("#blocklist"), false);
                             done(failed);
                         });
        break;
    }
    }
}

void XmppRoster::settle(quint64 id, int attempt, MessagingStatus answer, bool again)
{
    const auto it = std::find_if(m_changes.begin(), m_changes.end(),
                                 [id](const Change &change) { return change.id == id; });
    if (it == m_changes.end() || it->tries != attempt)
        return;
    // Only Network and Timeout count as no answer. Success and every other failure are final.
    if (again && answer &&
        (answer->code == MessagingErrorCode::Network || answer->code == MessagingErrorCode::Timeout)) {
        // The server may have taken it or not: it goes again, which changes nothing where it was
        // taken.
        qCInfo(lcXmpp) << "a roster change had no answer, it goes again:" << answer->description;
        if (!m_client->unavailable()) {
            // Once the attempt that failed has let go of what it held.
            QMetaObject::invokeMethod(this, [this, id] { perform(id); }, Qt::QueuedConnection);
            return;
        }
        // Its asker waits for the stream's return only so long.
        QTimer::singleShot(kReturnMs, this, [this, id, attempt] {
            // The timer fails the change only if the stream is still down. If a stream came back,
            // sessionStarted() already sent the change as a new attempt, and this callback's older
            // attempt number is then ignored. For example, the stream drops during try 1; a stream
            // back within 60000 ms makes it try 2, so settle(id, 1, ...) returns at once.
            if (m_client->unavailable())
                settle(id, attempt,
                       messagingFailure(MessagingErrorCode::Network, "connection to the messaging server lost"), false);
        });
        return;
    }
    // A removal an earlier attempt made finds nothing left to remove.
    if (answer && answer->code == MessagingErrorCode::NotFound && it->kind == Change::Kind::Removal && it->tries > 1)
        answer.reset();
    // The change is copied and erased before its completion runs, so a completion that makes a new
    // change finds the list already without this one.
    const Change change = *it;
    m_changes.erase(it);
    m_client->complete(nullptr, change.completion, answer);
}

XmppStanza XmppRoster::presenceTo(const QString &username, const QString &type) const
{
    XmppStanza stanza(QStringLiteral("presence"));
    stanza.setAttribute(QStringLiteral("to"), m_client->jidOf(username))
        .setAttribute(QStringLiteral("type"), type);
    return stanza;
}

void XmppRoster::sendPresences(const QString &username, const QList<XmppStanza> &presences, Answer done)
{
    // Roster pushes about the user wait until the ping is answered. Presences get no answer of
    // their own, which is why the ping follows them.
    holdPushes(username, true);
    for (const XmppStanza &stanza : presences)
        m_client->connection()->send(stanza);
    // The server took them once it answers a ping sent after them.
    m_client->sendIq(QStringLiteral("get"), m_client->settings().domain,
                     XmppStanza(QStringLiteral("ping"), XmppNs::Ping), this,
                     [this, username, done](const XmppStanza &, const MessagingStatus &failed) {
                         // done runs before the held pushes are applied.
                         done(failed);
                         holdPushes(username, false);
                     });
}

bool XmppRoster::onPush(const XmppStanza &iq)
{
    // Pushes come only from the member's own account.
    const bool fromAccount = m_client->isFromServer(iq) && iq.from() != m_client->settings().domain;
    const XmppStanza &roster = iq.child(QStringLiteral("query"), XmppNs::Roster);
    const XmppStanza &block = iq.childIn(XmppNs::Blocking);
    // Returns false for anything that is not a set carrying a roster query or a blocking child, so
    // the caller can route it elsewhere. A push from anywhere else is refused with forbidden and
    // still counts as handled.
    if (iq.type() != QLatin1String("set") || (roster.isNull() && block.isNull()))
        return false;
    if (!fromAccount) {
        m_client->replyError(iq, QStringLiteral("cancel"), QStringLiteral("forbidden"));
        return true;
    }
    m_client->replyResult(iq);
    // A push carrying both children is applied as a roster push only.
    if (!roster.isNull())
        applyRosterPush(roster);
    else
        applyBlockPush(block);
    return true;
}

void XmppRoster::onPresence(const XmppStanza &presence)
{
    const QString from = presence.from();
    const QString sender = m_client->usernameOf(from);
    // Presences with no user name, or from the member's own devices, are ignored.
    if (sender.isEmpty() || sender == m_client->username())
        return;
    const QString type = presence.type();
    const QList<Buddy> roster = m_client->buddies();
    const auto entry = std::find_if(roster.cbegin(), roster.cend(),
                                    [&sender](const Buddy &buddy) { return buddy.username == sender; });
    const bool isFriend = entry != roster.cend() && entry->isFriend();
    // asked: either the roster still shows the member's request as pending, or this stream noted
    // that request in m_asking.
    const bool asked = (entry != roster.cend() && entry->isPendingApproval) || m_asking.contains(sender);
    if (type.isEmpty()) {
        // The sending resource is added, so each user's set holds one entry per online device.
        m_available[sender].insert(Jid::resource(from));
        m_heard.insert(sender);
    } else if (type == QLatin1String("unavailable")) {
        m_heard.insert(sender);
        // From the bare address (the server's answer to a probe) it means every device.
        const auto online = m_available.find(sender);
        if (online != m_available.end()) {
            if (Jid::resource(from).isEmpty())
                online->clear();
            else
                online->remove(Jid::resource(from));
            if (online->isEmpty())
                m_available.erase(online);
        }
    } else if (type == QLatin1String("subscribe")) {
        if (isFriend || asked) {
            // The answer to the member's own request: the friendship goes both ways.
            m_client->connection()->send(presenceTo(sender, QStringLiteral("subscribed")));
            return;
        }
        const XmppStanza &status = presence.child(QStringLiteral("status"));
        // A status child gives a message even when it is empty; no status child gives nullopt.
        const std::optional<QString> message = status.isNull() ? std::nullopt : std::optional<QString>(status.text());
        m_client->later([this, sender, message] { Q_EMIT m_client->buddyRequestReceived(sender, message); });
    } else if (type == QLatin1String("subscribed")) {
        // A subscribed from someone the member did not ask is ignored.
        if (asked)
            reportAnswer(sender, true);
    } else if (type == QLatin1String("unsubscribe") || type == QLatin1String("unsubscribed")) {
        if (isFriend) {
            // The other side removed the member: it goes from this side too.
            QList<Buddy> without = roster;
            without.removeIf([&sender](const Buddy &buddy) { return buddy.username == sender; });
            m_client->applyRoster(without);
            m_client->later([this, sender] { Q_EMIT m_client->removedByBuddy(sender); });
            // The user leaves the local roster first; the server's item is then removed with no
            // one waiting on it.
            setRosterItem(sender, true, {});
        } else if (asked && type == QLatin1String("unsubscribed")) {
            reportAnswer(sender, false);
            setRosterItem(sender, true, {});
        }
    }
}

void XmppRoster::reportAnswer(const QString &username, bool accepted)
{
    // Once: the answer and the roster change it makes come in either order.
    if (!m_asking.remove(username))
        return;
    m_client->later([this, username, accepted] { Q_EMIT m_client->buddyRequestAnswered(username, accepted); });
}

QList<Buddy> XmppRoster::rosterFrom(const XmppStanza &query)
{
    QList<Buddy> roster;
    bool renamed = false;
    for (const XmppStanza &item : query.childrenNamed(QStringLiteral("item"))) {
        const QString jid = item.attribute(QStringLiteral("jid"));
        const QString name = m_client->usernameOf(jid);
        // Items with no user name, with a resource, or naming the member are skipped.
        if (name.isEmpty() || !Jid::resource(jid).isEmpty() || name == m_client->username())
            continue;
        // Names are trimmed and cut to MaxNameLength. namesChanged fires at most once per call,
        // however many names differ.
        const QString given = item.attribute(QStringLiteral("name")).simplified().left(MaxNameLength);
        if (given != m_names.value(name)) {
            renamed = true;
            if (given.isEmpty())
                m_names.remove(name);
            else
                m_names.insert(name, given);
        }
        const QString subscription = item.attribute(QStringLiteral("subscription"));
        // A subscription of to, from or both counts as a friend, and none with a pending ask
        // counts as a request of the member's. Any other item, such as none without ask, is left
        // off the returned list.
        if (subscription == QLatin1String("both") || subscription == QLatin1String("to") ||
            subscription == QLatin1String("from"))
            roster.append(Buddy{name, Buddy::FollowedBoth, false});
        else if (item.attribute(QStringLiteral("ask")) == QLatin1String("subscribe")) {
            roster.append(Buddy{name, Buddy::NotFollowed, true});
            m_asking.insert(name);
        }
    }
    if (renamed)
        Q_EMIT namesChanged();
    return roster;
}

void XmppRoster::applyRosterPush(const XmppStanza &query)
{
    const std::vector<XmppStanza> items = query.childrenNamed(QStringLiteral("item"));
    // Only pushes with exactly one item are applied; others are ignored.
    if (items.size() != 1)
        return;
    const QString name = m_client->usernameOf(items.front().attribute(QStringLiteral("jid")));
    if (name.isEmpty())
        return;
    // Parked while a request about this user is out; holdPushes() applies it later.
    if (m_holding.contains(name)) {
        m_heldPushes[name].append(query);
        return;
    }
    QList<Buddy> roster = m_client->buddies();
    roster.removeIf([&name](const Buddy &buddy) { return buddy.username == name; });
    // A remove item drops the user and their roster name. Any other item goes through
    // rosterFrom(), which may skip it and so leave the user off the roster.
    if (items.front().attribute(QStringLiteral("subscription")) != QLatin1String("remove"))
        roster.append(rosterFrom(query));
    else
        m_names.remove(name);
    const bool nowFriend = std::any_of(roster.cbegin(), roster.cend(), [&name](const Buddy &buddy) {
        return buddy.username == name && buddy.isFriend();
    });
    m_client->applyRoster(roster);
    // Some servers change the roster before they pass the answer on.
    if (nowFriend)
        reportAnswer(name, true);
}

void XmppRoster::holdPushes(const QString &key, bool hold)
{
    // There is one hold per key, not a count, so the first release applies whatever was held for
    // that key.
    if (hold) {
        m_holding.insert(key);
        return;
    }
    m_holding.remove(key);
    const QList<XmppStanza> held = m_heldPushes.take(key);
    for (const XmppStanza &push : held) {
        // The element's name tells which kind of push was parked: a roster query, or a block or
        // unblock element.
        if (push.name() == QLatin1String("query"))
            applyRosterPush(push);
        else
            applyBlockPush(push);
    }
}

void XmppRoster::setRosterItem(const QString &username, bool remove, MessagingClient::Done completion)
{
    XmppStanza query(QStringLiteral("query"), XmppNs::Roster);
    XmppStanza &item = query.addChild(XmppStanza(QStringLiteral("item")));
    item.setAttribute(QStringLiteral("jid"), m_client->jidOf(username));
    if (remove)
        item.setAttribute(QStringLiteral("subscription"), QStringLiteral("remove"));
    // Roster pushes about the user wait until this set is answered, and completion runs before
    // they are applied.
    holdPushes(username, true);
    m_client->sendIq(QStringLiteral("set"), {}, query, this,
                     [this, username, completion](const XmppStanza &, const MessagingStatus &error) {
                         if (completion)
                             completion(error);
                         holdPushes(username, false);
                     });
}

void XmppRoster::fetchBuddies(QObject *context, MessagingClient::Then<QList<Buddy>> completion)
{
    // While the stream is down, the asker gets the roster last applied together with the error.
    if (MessagingStatus error = m_client->unavailable()) {
        m_client->complete(context, completion, MessagingResult<QList<Buddy>>{m_client->buddies(), error});
        return;
    }
    m_client->sendIq(
        QStringLiteral("get"), {}, XmppStanza(QStringLiteral("query"), XmppNs::Roster), this,
        [this, held = XmppClient::heldBy(context, std::move(completion))](const XmppStanza &reply,
                                                                          const MessagingStatus &error) {
            if (error) {
                // After a failure, the roster last applied also comes with the error.
                m_client->complete(nullptr, held, MessagingResult<QList<Buddy>>{m_client->buddies(), error});
                return;
            }
            const QList<Buddy> roster = rosterFrom(reply.child(QStringLiteral("query"), XmppNs::Roster));
            // The asker is completed before the new roster is applied locally.
            m_client->complete(nullptr, held, MessagingResult<QList<Buddy>>{roster, {}});
            m_client->applyRoster(roster);
        });
}

void XmppRoster::addBuddy(const QString &username, const QString &message, QObject *context,
                          MessagingClient::Done completion)
{
    MessagingStatus error = m_client->unavailable();
    // The checks run in order: the stream, a plain user name that is not the member's own, and not
    // already a friend. The first failure is reported at once and nothing is sent. A user with a
    // pending request may be asked again.
    if (!error && (!Jid::isPlainNode(username) || username == m_client->username()))
        error = messagingFailure(MessagingErrorCode::InvalidArgument, QStringLiteral("cannot add this user"));
    const QList<Buddy> roster = m_client->buddies();
    if (!error && std::any_of(roster.cbegin(), roster.cend(), [&username](const Buddy &buddy) {
            return buddy.username == username && buddy.isFriend();
        }))
        error = messagingFailure(MessagingErrorCode::AlreadyExists, QStringLiteral("already a buddy"));
    if (error) {
        m_client->complete(context, completion, error);
        return;
    }
    // Whoever asked may be gone by then; the request goes all the same.
    make(Change{Change::Kind::Request, username, message, true, XmppClient::heldBy(context, std::move(completion))});
}

void XmppRoster::sendRequest(const QString &username, const QString &message, Answer done)
{
    // The server drops a subscription to an account it does not have without a word, but
    // refuses a message to keep for it: the note goes first, and the request only where it
    // was taken.
    XmppStanza note(QStringLiteral("message"));
    note.setAttribute(QStringLiteral("to"), m_client->jidOf(username))
        .setAttribute(QStringLiteral("type"), QStringLiteral("normal"))
        .setAttribute(QStringLiteral("id"), Message::makeId());
    note.addChild(XmppStanza(QStringLiteral("request"), XmppNs::Buddy));
    note.addChild(XmppStanza(QStringLiteral("store"), XmppNs::Hints));
    m_client->sendChecked({note}, m_client->settings().domain, this,
                          [this, username, message, done](const MessagingStatus &refused) {
                              // Any NotFound refusal is reported as "no such member"; other
                              // refusals pass on as they came.
                              if (refused) {
                                  done(refused->code == MessagingErrorCode::NotFound
                                           ? messagingFailure(MessagingErrorCode::NotFound, "no such member")
                                           : refused);
                                  return;
                              }
                              XmppStanza subscribe = presenceTo(username, QStringLiteral("subscribe"));
                              if (!message.isNull())
                                  subscribe.addTextChild(QStringLiteral("status"), message);
                              // Noted before the presences go, so a quick answer is already
                              // recognized as the answer to this request.
                              m_asking.insert(username);
                              // Approves the answer in advance: the friendship is mutual once accepted.
                              sendPresences(username, {subscribe, presenceTo(username, QStringLiteral("subscribed"))},
                                            done);
                          });
}

void XmppRoster::removeBuddy(const QString &username, QObject *context, MessagingClient::Done completion)
{
    if (MessagingStatus error = m_client->unavailable()) {
        m_client->complete(context, completion, error);
        return;
    }
    const QList<Buddy> roster = m_client->buddies();
    // Any roster entry counts, whether a friend or a pending request.
    if (std::none_of(roster.cbegin(), roster.cend(),
                     [&username](const Buddy &buddy) { return buddy.username == username; })) {
        m_client->complete(context, completion,
                           messagingFailure(MessagingErrorCode::NotFound, QStringLiteral("not a buddy")));
        return;
    }
    make(Change{Change::Kind::Removal, username, {}, true, XmppClient::heldBy(context, std::move(completion))});
}

void XmppRoster::answerBuddyRequest(const QString &username, bool accept, QObject *context,
                                    MessagingClient::Done completion)
{
    if (MessagingStatus error = m_client->unavailable()) {
        m_client->complete(context, completion, error);
        return;
    }
    // Not checked against a received request: an answer goes to whatever user name is given.
    make(Change{Change::Kind::Answer, username, {}, accept, XmppClient::heldBy(context, std::move(completion))});
}

void XmppRoster::fetchBlockedUsers(QObject *context, MessagingClient::Then<QStringList> completion)
{
    if (MessagingStatus error = m_client->unavailable()) {
        m_client->complete(context, completion, MessagingResult<QStringList>{m_client->blockedUsers(), error});
        return;
    }
    m_client->sendIq(
        QStringLiteral("get"), {}, XmppStanza(QStringLiteral("blocklist"), XmppNs::Blocking), this,
        [this, held = XmppClient::heldBy(context, std::move(completion))](const XmppStanza &reply,
                                                                          const MessagingStatus &error) {
            if (error) {
                m_client->complete(nullptr, held, MessagingResult<QStringList>{m_client->blockedUsers(), error});
                return;
            }
            QStringList blocked;
            for (const XmppStanza &item :
                 reply.child(QStringLiteral("blocklist"), XmppNs::Blocking).childrenNamed(QStringLiteral("item"))) {
                const QString name = m_client->usernameOf(item.attribute(QStringLiteral("jid")));
                // Items without a user name and duplicates are dropped. The asker gets the list
                // before it is stored locally.
                if (!name.isEmpty() && !blocked.contains(name))
                    blocked.append(name);
            }
            m_client->complete(nullptr, held, MessagingResult<QStringList>{blocked, {}});
            m_client->setBlockedLocally(blocked);
        });
}

void XmppRoster::applyBlockPush(const XmppStanza &push)
{
    const bool block = push.name() == QLatin1String("block");
    // Other elements in the blocking namespace are ignored.
    if (!block && push.name() != QLatin1String("unblock"))
        return;
    if (m_holding.contains(QStringLiteral("#blocklist"))) {
        m_heldPushes[QStringLiteral("#blocklist")].append(push);
        return;
    }
    QStringList blocked = m_client->blockedUsers();
    const std::vector<XmppStanza> items = push.childrenNamed(QStringLiteral("item"));
    // An unblock with no items clears the whole list; for example, blocked {a, b} with an empty
    // unblock gives {}.
    if (!block && items.empty()) {
        m_client->setBlockedLocally({});
        return;
    }
    for (const XmppStanza &item : items) {
        const QString name = m_client->usernameOf(item.attribute(QStringLiteral("jid")));
        if (name.isEmpty())
            continue;
        // Removing before appending keeps each name once. Blocking a user already on the list
        // moves them to its end.
        blocked.removeAll(name);
        if (block)
            blocked.append(name);
    }
    m_client->setBlockedLocally(blocked);
}

void XmppRoster::setBlocked(const QString &username, bool blocked, QObject *context, MessagingClient::Done completion)
{
    MessagingStatus error = m_client->unavailable();
    // An invalid user name or the member's own is reported as NotFound, not as InvalidArgument the
    // way addBuddy reports it.
    if (!error && (!Jid::isPlainNode(username) || username == m_client->username()))
        error = messagingFailure(MessagingErrorCode::NotFound, QStringLiteral("user not found"));
    if (error) {
        m_client->complete(context, completion, error);
        return;
    }
    make(Change{Change::Kind::Block, username, {}, blocked, XmppClient::heldBy(context, std::move(completion))});
}
