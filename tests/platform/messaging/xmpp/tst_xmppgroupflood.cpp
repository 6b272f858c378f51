// Floods of group notices at a member's app, from a real Prosody: a stranger's applications to
// the member's group and a contact's refusals, each told a few alone and the rest as one line,
// none again at the next sign-in, pushing out no invitation handled before; and a room's burst of
// invitations, one join, with the longest stall of the member's event loop and its memory
// reported as figures.
#include "tests/platform/messaging/xmpp/GroupTestCase.h"

#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "platform/messaging/xmpp/XmppNotices.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <ctime>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define VELMORA_SANITIZER_HEAP 1
#endif
#endif
#ifndef VELMORA_SANITIZER_HEAP
#include <malloc.h>
#endif

class TstXmppGroupFlood : public GroupTestCase {
    Q_OBJECT
private Q_SLOTS:
    void applicationsFloodNoInvitationOut();
    void invitationBurstIsOneJoin();

private:
    // Sends `stanzas` on `connection` twenty at a time, one batch a turn of the event loop:
    // the flood the server passes on, not the sender's own stall.
    static void sendInBatches(XmppConnection &connection, const QList<XmppStanza> &stanzas);
    // A message to `member` about groups carrying `notice`, kept for him as the app's are.
    XmppStanza groupNotice(const Member &member, const XmppStanza &notice) const;
    // `from` sends `member` a chat message and waits until it arrives: what `from` sent before it
    // has been read.
    bool barrier(XmppConnection &from, Member &member);
};

namespace {
// The process's resident memory, in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// The heap in use, in MiB: the sanitizer's count where it runs (the freed memory it holds back
// swells the resident figure), else malloc's.
double heapMiB()
{
#ifdef VELMORA_SANITIZER_HEAP
    return double(__sanitizer_get_current_allocated_bytes()) / (1024 * 1024);
#else
    return double(mallinfo2().uordblks) / (1024 * 1024);
#endif
}

// The processor time this thread has used, in ms.
qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How late a 10-ms timer fires at worst while it runs: the event loop's longest stall, and the
// most processor time the thread spent between two fires (what of a stall was the app's own
// work, not the machine's other processes).
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 cpu = threadCpuMs();
            m_worst = std::max(m_worst, m_clock.restart() - 10);
            m_worstBusy = std::max(m_worstBusy, cpu - m_cpu);
            m_cpu = cpu;
        });
        m_clock.start();
        m_cpu = threadCpuMs();
        m_timer.start();
    }
    qint64 worstMs() const { return m_worst; }
    qint64 worstBusyMs() const { return m_worstBusy; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_cpu = 0;
    qint64 m_worst = 0;
    qint64 m_worstBusy = 0;
};
} // namespace

void TstXmppGroupFlood::sendInBatches(XmppConnection &connection, const QList<XmppStanza> &stanzas)
{
    for (qsizetype first = 0; first < stanzas.size(); first += 20) {
        for (qsizetype i = first; i < std::min(first + 20, stanzas.size()); ++i)
            connection.send(stanzas.at(i));
        QTest::qWait(1);
    }
}

XmppStanza TstXmppGroupFlood::groupNotice(const Member &member, const XmppStanza &notice) const
{
    XmppStanza message(QStringLiteral("message"));
    message.setAttribute(QStringLiteral("to"), Jid::make(member.name, m_server->settings().domain))
        .setAttribute(QStringLiteral("id"), Message::makeId());
    message.addChild(notice);
    message.addChild(XmppStanza(QStringLiteral("store"), XmppNs::Hints));
    return message;
}

bool TstXmppGroupFlood::barrier(XmppConnection &from, Member &member)
{
    const QString id = Message::makeId();
    XmppStanza chat(QStringLiteral("message"));
    chat.setAttribute(QStringLiteral("to"), Jid::make(member.name, m_server->settings().domain))
        .setAttribute(QStringLiteral("type"), QStringLiteral("chat"))
        .setAttribute(QStringLiteral("id"), id);
    chat.addTextChild(QStringLiteral("body"), QStringLiteral("够了"));
    from.send(chat);
    return XmppFixture::waitUntil(
        [&] {
            return std::any_of(member.log->received.cbegin(), member.log->received.cend(),
                               [&id](const Message &message) { return message.messageId == id; });
        },
        180000);
}

// 600 applications from a stranger to the member's group: twenty told alone, the rest once the
// minute is over as one line saying how many. At the next sign-in none is told again, and the
// invitation to a group the member left before is not followed again: the applications pushed no
// invitation out of what was handled.
void TstXmppGroupFlood::applicationsFloodNoInvitationOut()
{
    Member member = signedIn(QStringLiteral("boss"));
    Member host = signedIn(QStringLiteral("host"));
    const MessagingResult<MessagingGroup> left = create(host, {member.name}, GroupStyle::PublicOpenJoin);
    QVERIFY(left.ok());
    QVERIFY(XmppFixture::waitUntil([&] { return inGroup(member, left.value.groupId); }));
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { member.client->leaveGroup(left.value.groupId, false, c, d); }));
    const MessagingResult<MessagingGroup> own =
        create(member, {}, GroupStyle::PublicJoinNeedApproval, QStringLiteral("合肥掼蛋联盟"));
    QVERIFY(own.ok());
    const QString groupId = own.value.groupId;

    const std::unique_ptr<XmppConnection> stranger = otherClient(QStringLiteral("stranger"), QStringLiteral("desk"));
    QVERIFY(stranger);
    QString maker;
    const std::unique_ptr<XmppConnection> refuser =
        otherClient(QStringLiteral("refuser"), QStringLiteral("desk"), &maker);
    QVERIFY(refuser);
    constexpr int applications = 600;
    constexpr int refusals = 1000;
    QList<XmppStanza> flood;
    for (int i = 0; i < applications; ++i) {
        XmppStanza apply(QStringLiteral("apply"), XmppNs::Group);
        apply.setAttribute(QStringLiteral("group"), groupId).setText(QStringLiteral("让我进 %1").arg(i));
        flood.append(groupNotice(member, apply));
    }
    // Refusals of applications to groups of the refuser's, as only their maker may answer.
    QList<XmppStanza> refused;
    for (int i = 0; i < refusals; ++i) {
        XmppStanza answer(QStringLiteral("answer"), XmppNs::Group);
        answer.setAttribute(QStringLiteral("group"), QStringLiteral("%1-%2").arg(maker).arg(i))
            .setAttribute(QStringLiteral("accepted"), QStringLiteral("false"))
            .setAttribute(QStringLiteral("name"), QStringLiteral("周末掼蛋"));
        refused.append(groupNotice(member, answer));
    }
    LogLines lines;
    sendInBatches(*stranger, flood);
    sendInBatches(*refuser, refused);
    QVERIFY(barrier(*stranger, member));
    QVERIFY(barrier(*refuser, member));
    const int alone = XmppNotices::kAlonePerMinute;
    QCOMPARE(member.log->count(QStringLiteral("joinApplicationReceived")), alone);
    QCOMPARE(member.log->count(QStringLiteral("joinApplicationAnswered")), alone);
    // The minute over, the rest of each as one line.
    QVERIFY(XmppFixture::waitUntil(
        [&] {
            return member.log->count(QStringLiteral("joinApplicationReceived")) == alone + 1 &&
                member.log->count(QStringLiteral("joinApplicationAnswered")) == alone + 1;
        },
        90000));
    const QVariantList together = member.log->events(QStringLiteral("joinApplicationReceived")).last().args;
    QCOMPARE(together.at(0).toString(), groupId);
    QVERIFY2(together.at(3).toString().contains(QStringLiteral("%1 more").arg(applications - alone)),
             qPrintable(together.at(3).toString()));
    const QVariantList refusedTogether = member.log->events(QStringLiteral("joinApplicationAnswered")).last().args;
    QCOMPARE(refusedTogether.at(2).toBool(), false);
    QVERIFY2(refusedTogether.at(3).toString().contains(QStringLiteral("%1 more").arg(refusals - alone)),
             qPrintable(refusedTogether.at(3).toString()));
    QCOMPARE(lines.count(QStringLiteral("the rest of the minute's are told together")), 2);

    // A new sign-in reads the archive again.
    quit(member);
    start(member);
    XmppFixture::settle(*member.client);
    QVERIFY(barrier(*stranger, member));
    XmppFixture::settle(*member.client);
    QCOMPARE(member.log->count(QStringLiteral("joinApplicationReceived")), 0);
    QCOMPARE(member.log->count(QStringLiteral("joinApplicationAnswered")), 0);
    QCOMPARE(member.log->count(QStringLiteral("joinedGroupByInvitation")), 0);
    QVERIFY(!inGroup(member, left.value.groupId));
    QVERIFY(inGroup(member, groupId));
}

// 5,000 invitations from one room in a burst: the member joins once, told once; how long the
// member's event loop stalled at worst and how its memory grew are the figures reported.
void TstXmppGroupFlood::invitationBurstIsOneJoin()
{
    Member owner = signedIn(QStringLiteral("host"));
    Member member = signedIn(QStringLiteral("guest"));
    const MessagingResult<MessagingGroup> created = create(owner, {}, GroupStyle::PrivateOnlyOwnerInvite);
    QVERIFY(created.ok());
    const QString id = created.value.groupId;
    const std::unique_ptr<XmppConnection> desk = connectionOf(owner.name, QStringLiteral("desk"));
    QVERIFY(desk);
    QVERIFY(enterRoom(*desk, id));
    constexpr int invitations = 5000;
    QList<XmppStanza> flood;
    for (int i = 0; i < invitations; ++i) {
        XmppStanza invite(QStringLiteral("message"));
        invite.setAttribute(QStringLiteral("to"), Jid::make(id, m_server->settings().groups()))
            .setAttribute(QStringLiteral("id"), Message::makeId());
        invite.addChild(XmppStanza(QStringLiteral("x"), XmppNs::MucUser))
            .addChild(XmppStanza(QStringLiteral("invite")))
            .setAttribute(QStringLiteral("to"), Jid::make(member.name, m_server->settings().domain));
        flood.append(invite);
    }
    const double before = residentMiB();
    const double heapBefore = heapMiB();
    StallMeter stalls;
    QElapsedTimer took;
    took.start();
    sendInBatches(*desk, flood);
    QVERIFY(barrier(*desk, member));
    QVERIFY(XmppFixture::waitUntil([&] { return inGroup(member, id); }));
    XmppFixture::settle(*member.client);
    const double after = residentMiB();
    const double heapAfter = heapMiB();
    qInfo().noquote() << QStringLiteral("%1 invitations from one room: read in %2 ms, the event loop's longest stall "
                                        "%3 ms (%4 ms busy at most), heap in use %5 -> %6 MiB, resident %7 -> %8 MiB")
                             .arg(invitations)
                             .arg(took.elapsed())
                             .arg(stalls.worstMs())
                             .arg(stalls.worstBusyMs())
                             .arg(heapBefore, 0, 'f', 1)
                             .arg(heapAfter, 0, 'f', 1)
                             .arg(before, 0, 'f', 1)
                             .arg(after, 0, 'f', 1);
    QCOMPARE(member.log->count(QStringLiteral("joinedGroupByInvitation")), 1);
    QCOMPARE(member.log->count(QStringLiteral("groupInvitationReceived")), 1);
}

QTEST_GUILESS_MAIN(TstXmppGroupFlood)
#include "tst_xmppgroupflood.moc"
