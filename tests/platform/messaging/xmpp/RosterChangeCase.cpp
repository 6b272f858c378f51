/*
 * Tries one roster change twice on fresh signed-in pairs: once from a context object that stays
 * alive, and once from one destroyed right after the change is asked. Callers run prepareBoth(),
 * then ask() on each entry, then landedOnce(). Each Asked holds its pair, B's event log and the
 * answers heard. friendRequest() and requestArrived() supply one ready-made change and its check.
 */
#include "tests/platform/messaging/xmpp/RosterChangeCase.h"

bool RosterChangeCase::prepareBoth(const XmppFixture &fixture, std::vector<Asked> &asked, const Prepare &prepare)
{
    // Order is fixed: asked[0] has the open asker, asked[1] the closed one.
    for (bool open : {true, false}) {
        Asked one;
        one.pair = fixture.signedInPair(QStringLiteral("change"), QStringLiteral("peer"));
        // Returns at the first pair that fails, leaving any earlier pair in `asked`.
        if (!one.pair.ready || (prepare && !prepare(one.pair)))
            return false;
        // The log starts after `prepare`, so events caused by preparing are not counted.
        one.logB = std::make_unique<EventLog>(one.pair.clientB.get());
        if (open)
            one.asker = std::make_unique<QObject>();
        asked.push_back(std::move(one));
    }
    return true;
}

void RosterChangeCase::ask(Asked &one, const Change &change)
{
    // The callback keeps the list's address, so `one` must not move while answers can still
    // arrive.
    auto *answers = &one.answers;
    // `closed` is destroyed as ask() returns. landedOnce() then expects no answer for that entry.
    auto closed = std::make_unique<QObject>();
    change(one.pair, one.asker ? one.asker.get() : closed.get(),
           [answers](const MessagingStatus &answer) { answers->append(answer); });
}

bool RosterChangeCase::landedOnce(std::vector<Asked> &asked, const Landed &landed)
{
    for (Asked &one : asked) {
        if (!XmppFixture::waitUntil([&] { return landed(one.pair, *one.logB); }))
            return false;
        if (one.asker && !XmppFixture::waitUntil([&] { return !one.answers.isEmpty(); }))
            return false;
        XmppFixture::settle(*one.pair.clientA);
        XmppFixture::settle(*one.pair.clientB);
        // After settling, so late answers are counted. The open case needs exactly one answer, and
        // that answer must test false. The closed case needs none.
        if (one.answers.size() != (one.asker ? 1 : 0) || (one.asker && one.answers.first())) {
            qWarning().noquote() << "answers:" << one.answers.size()
                                 << (one.answers.isEmpty() ? QString() : XmppFixture::describe(one.answers.first()));
            return false;
        }
        const int requests = one.logB->count(QStringLiteral("buddyRequestReceived"));
        // Zero requests pass here; `landed` is what checks that a request arrived.
        if (requests > 1) {
            qWarning() << "the request reached its member" << requests << "times";
            return false;
        }
    }
    return true;
}

RosterChangeCase::Change RosterChangeCase::friendRequest()
{
    return [](XmppFixture::Pair &pair, QObject *context, MessagingClient::Done done) {
        pair.clientA->addBuddy(pair.b, QStringLiteral("一起打牌吧"), context, done);
    };
}

RosterChangeCase::Landed RosterChangeCase::requestArrived()
{
    return [](XmppFixture::Pair &pair, const EventLog &logB) {
        // B must have exactly one request, and A must list B, whether or not as a friend.
        return logB.count(QStringLiteral("buddyRequestReceived")) == 1 && lists(*pair.clientA, pair.b, false);
    };
}

bool RosterChangeCase::lists(const XmppClient &client, const QString &name, bool friendOnly)
{
    const QList<Buddy> buddies = client.buddies();
    // With friendOnly false, any entry with that username counts.
    return std::any_of(buddies.cbegin(), buddies.cend(), [&](const Buddy &buddy) {
        return buddy.username == name && (!friendOnly || buddy.isFriend());
    });
}
