// Twenty video calls in one member's process keep no memory: a partner in a process of its
// own (PartnerProcess) places and answers them in turn and tells what its heap holds.
#include "tests/platform/messaging/xmpp/CallTestCase.h"
#include "tests/platform/messaging/xmpp/PartnerProcess.h"

#include <QElapsedTimer>

class TstXmppCallMemory : public CallTestCase {
    Q_OBJECT
private Q_SLOTS:
    void twentyVideoCallsKeepNoMemory();
};

// Video calls one after another in one member's process, placed by either side: the heap holds
// after the twentieth what it held after the first (give or take what caches keep), so no call
// keeps memory of its own. The resident figures are the closing note's, not checked: they also
// count what the C library keeps free for later.
void TstXmppCallMemory::twentyVideoCallsKeepNoMemory()
{
    Member *a = m_ann.get();
    const QString name = absentBuddyOf(*a, QStringLiteral("vid"));
    QVERIFY(!name.isEmpty());
    QTemporaryDir store;
    PartnerProcess partner;
    QVERIFY(partner.start(*m_server, name, store.path()));
    QVERIFY(XmppFixture::waitUntil([&] { return (*a)->isAvailable(name); }));
    // A call that connects and shows the partner's picture, then hangs up: the partner's
    // resources once its media have gone.
    std::optional<ProcessResources> first;
    const auto callOnce = [&](int round) -> std::optional<ProcessResources> {
        a->reports.clear();
        a->sink.setVideoFrame({});
        QString sessionId;
        if (round % 2) {
            partner.tell(QStringLiteral("call %1 video").arg(a->name));
            if (!XmppFixture::waitUntil([&] { return a->has(CallStatus::Incoming); }))
                return std::nullopt;
            sessionId = a->last(CallStatus::Incoming)->session.sessionId;
            (*a)->answerCall(sessionId);
        } else {
            const MessagingResult<CallSession> started =
                XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
                    (*a)->startCall(name, CallType::Video, 50, c, d);
                });
            if (!started.ok())
                return std::nullopt;
            sessionId = started.value.sessionId;
        }
        a->listen(sessionId);
        if (!XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted) && a->sink.videoFrame().isValid(); }))
            return std::nullopt;
        (*a)->endCall(sessionId, CallReason::Hangup);
        if (!partner.waitFor(QStringLiteral("ended ") + sessionId))
            return std::nullopt;
        // The first call's own threads go within moments; the next ones' are waited for.
        if (!first) {
            QTest::qWait(3000);
            return partner.resources();
        }
        return partner.resources([&](const ProcessResources &now) { return now.noMoreThan(*first); });
    };
    QElapsedTimer clock;
    clock.start();
    std::optional<ProcessResources> last;
    for (int round = 0; round < 20; ++round) {
        last = callOnce(round);
        QVERIFY2(last, qPrintable(QStringLiteral("video call %1 did not connect and end").arg(round)));
        if (!first)
            first = last;
        qInfo().noquote() << "after video call" << round + 1 << last->memoryToString();
    }
    qInfo() << "twenty video calls in" << clock.elapsed() << "ms";
    QVERIFY2(last->noMoreThan(*first), qPrintable(QStringLiteral("after the first %1, after the twentieth %2")
                                                      .arg(first->toString(), last->toString())));
    constexpr qint64 kept = 2 * 1024 * 1024;
    QVERIFY2(last->heapInUse - first->heapInUse <= kept,
             qPrintable(QStringLiteral("after the first %1, after the twentieth %2")
                            .arg(first->memoryToString(), last->memoryToString())));
}

QTEST_MAIN(TstXmppCallMemory)
#include "tst_xmppcallmemory.moc"
