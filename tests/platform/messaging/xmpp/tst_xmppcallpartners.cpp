// A partner whose process goes: killed, frozen, quitting or signing out in a call, dying or
// freezing while the member's device rings, and a device the member never saw going. The
// partner is a member in a process of its own (PartnerProcess).
#include "platform/messaging/xmpp/XmppCalls.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "tests/platform/messaging/xmpp/CallTestCase.h"
#include "tests/platform/messaging/xmpp/PartnerProcess.h"
#include "tests/support/RawXmppStream.h"

#include <QElapsedTimer>
#include <QUuid>

#include <csignal>

class TstXmppCallPartners : public CallTestCase {
    Q_OBJECT
private Q_SLOTS:
    void aPartnerWhoIsGoneEndsTheCall_data();
    void aPartnerWhoIsGoneEndsTheCall();
    void aDeadCallerStopsRinging_data();
    void aDeadCallerStopsRinging();
    void anUnseenDeviceStopsRingingWhenItGoes();
};

void TstXmppCallPartners::aPartnerWhoIsGoneEndsTheCall_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("reads"); // what the member reads of it; empty: the call is over
    // The process dies: the server sees its connection go and tells the member at once.
    QTest::newRow("killed") << "kill" << int(CallReason::Failed) << int(CallFailure::PartnerGone)
                            << QStringLiteral("对方已离线，通话已中断");
    // The app quits or signs out: its session-terminate comes before its stream closes. It hung
    // up, and its own side keeps the call's record.
    QTest::newRow("quits") << "quit" << int(CallReason::Hangup) << int(CallFailure::None) << QString();
    QTest::newRow("signs out") << "logoff" << int(CallReason::Hangup) << int(CallFailure::None) << QString();
    // The process stops (or its network does) and the server has not noticed yet: nothing of
    // the partner's media or reports arrives any more, though its device is still online.
    QTest::newRow("frozen") << "freeze" << int(CallReason::Failed) << int(CallFailure::Media)
                            << QStringLiteral("通话的声音和画面无法连通");
}

// Each way a connected partner can go ends the call on the member's side, with what happened,
// and the member can be called again at once.
void TstXmppCallPartners::aPartnerWhoIsGoneEndsTheCall()
{
    QFETCH(QString, how);
    QFETCH(int, reason);
    QFETCH(int, failure);
    QFETCH(QString, reads);
    Member *a = m_ann.get();
    const QString name = absentBuddyOf(*a, QStringLiteral("far"));
    QVERIFY(!name.isEmpty());
    QTemporaryDir store;
    PartnerProcess partner;
    QVERIFY(partner.start(*m_server, name, store.path()));
    QVERIFY(XmppFixture::waitUntil([&] { return (*a)->isAvailable(name); }));
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            (*a)->startCall(name, CallType::Video, 50, c, d);
        });
    QVERIFY(started.ok());
    a->listen(started.value.sessionId);
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted); }));
    QVERIFY(partner.waitFor(QStringLiteral("accepted")));
    QVERIFY(XmppFixture::waitUntil([&] { return a->hears.hears(440, 200); }));

    QElapsedTimer clock;
    clock.start();
    if (how == QLatin1String("kill"))
        partner.signal(SIGKILL);
    else if (how == QLatin1String("freeze"))
        partner.signal(SIGSTOP);
    else
        partner.tell(how);
    QVERIFY2(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); },
                                    CallMediaSettings().silenceMs + XmppFixture::WaitMs),
             "the call goes on with a partner who is gone");
    qInfo() << how << "ended the member's side after" << clock.elapsed() << "ms";
    const Report ended = *a->last(CallStatus::Disconnected);
    QCOMPARE(int(ended.reason), reason);
    QCOMPARE(int(ended.session.failure), failure);
    QCOMPARE(ended.error.has_value(), !reads.isEmpty());
    if (ended.error)
        QCOMPARE(ended.error->description, reads);
    QVERIFY(!(*a)->callMedia(started.value.sessionId));
    if (how == QLatin1String("quit") || how == QLatin1String("logoff")) {
        // The side that went wrote the call down as hung up before its stream closed.
        const std::optional<QString> record = partner.waitFor(QStringLiteral("ended "));
        QVERIFY(record);
        QCOMPARE(record->section(QLatin1Char(' '), 2), QStringLiteral("%1 0").arg(int(CallReason::Hangup)));
    }

    // Not busy any more: another member's call rings.
    Member *c = m_ida.get();
    const MessagingResult<CallSession> next =
        XmppFixture::await<CallSession>([&](QObject *context, MessagingClient::Then<CallSession> d) {
            (*c)->startCall(a->name, CallType::Voice, 50, context, d);
        });
    QVERIFY(next.ok());
    QVERIFY(XmppFixture::waitUntil([&] { return a->last(CallStatus::Incoming).has_value(); }));
    QVERIFY(!(*c)->endCall(next.value.sessionId, CallReason::Hangup));
}

void TstXmppCallPartners::aDeadCallerStopsRinging_data()
{
    QTest::addColumn<bool>("answer");
    // The caller's process dies while the member's device rings.
    QTest::newRow("unanswered") << false;
    // The member answers a caller that froze: the session never comes.
    QTest::newRow("answered") << true;
}

void TstXmppCallPartners::aDeadCallerStopsRinging()
{
    QFETCH(bool, answer);
    Member *b = m_ben.get();
    const QString name = absentBuddyOf(*b, QStringLiteral("gone"));
    QVERIFY(!name.isEmpty());
    QTemporaryDir store;
    PartnerProcess caller;
    QVERIFY(caller.start(*m_server, name, store.path()));
    QVERIFY(XmppFixture::waitUntil([&] { return (*b)->isAvailable(name); }));
    caller.tell(QStringLiteral("call ") + b->name + QStringLiteral(" voice"));
    QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Incoming); }));
    const CallSession ringing = b->last(CallStatus::Incoming)->session;
    QElapsedTimer clock;
    clock.start();
    if (!answer) {
        caller.signal(SIGKILL);
        QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Disconnected); }));
        qInfo() << "stopped ringing after" << clock.elapsed() << "ms";
        // As a caller who cancelled: nothing to tell the member of a failure.
        QCOMPARE(b->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
        QVERIFY(!b->last(CallStatus::Disconnected)->error);
        return;
    }
    caller.signal(SIGSTOP);
    (*b)->answerCall(ringing.sessionId);
    QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Disconnected); },
                                   XmppCalls::AcceptedMs + XmppFixture::WaitMs));
    qInfo() << "answering failed after" << clock.elapsed() << "ms";
    QCOMPARE(b->last(CallStatus::Disconnected)->reason, CallReason::Failed);
    QCOMPARE(b->last(CallStatus::Disconnected)->session.failure, CallFailure::PartnerGone);
    QVERIFY(!b->has(CallStatus::Accepted));
}

// A friend calls from a device that never said it is online, while another of his devices
// is: its going tells the member nothing, so it is asked whether it is still there, as a
// stranger's device is, and stops ringing when it no longer answers.
void TstXmppCallPartners::anUnseenDeviceStopsRingingWhenItGoes()
{
    Member *b = m_ben.get();
    const QString name = absentBuddyOf(*b, QStringLiteral("two"));
    QVERIFY(!name.isEmpty());
    const XmppSettings settings = m_server->settings();
    RawXmppStream seen;
    QVERIFY2(seen.open(settings.port, settings.domain, name, QLatin1String(XmppFixture::Password), QStringLiteral("phone")),
             qPrintable(seen.error()));
    seen.sendRaw(QByteArrayLiteral("<presence/>"));
    QVERIFY(XmppFixture::waitUntil([&] { return (*b)->isAvailable(name); }));
    RawXmppStream unseen;
    QVERIFY2(unseen.open(settings.port, settings.domain, name, QLatin1String(XmppFixture::Password), QStringLiteral("tablet")),
             qPrintable(unseen.error()));
    CallSignal propose;
    propose.sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    propose.type = CallType::Voice;
    unseen.sendRaw(XmppMessageCodec::encodeCall(Jid::make(b->name, settings.domain), propose).toXml());
    QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Incoming); }));
    QVERIFY(!(*b)->isDeviceAvailable(unseen.jid()));
    QElapsedTimer clock;
    clock.start();
    unseen.close();
    QVERIFY2(XmppFixture::waitUntil([&] { return b->has(CallStatus::Disconnected); }), "it rings on for a device gone");
    qInfo() << "stopped ringing" << clock.elapsed() << "ms after the device went";
    QCOMPARE(b->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
    QVERIFY((*b)->isAvailable(name));
}

QTEST_MAIN(TstXmppCallPartners)
#include "tst_xmppcallpartners.moc"
