// A call's description between Jingle and webrtcbin's SDP: what a partner's <jingle/> holds
// reaches the SDP whole and unchanged through a round trip, a field that could add a line of
// the partner's own refuses its content, a candidate's field that does not hold what it may
// refuses the candidate, and the partner's candidates are tried only where a
// peer can be. A session reads what the partner describes by its contents' names.
#include "platform/call/CallDescription.h"
#include "platform/messaging/xmpp/JingleDescription.h"
#include "platform/messaging/xmpp/XmppConnection.h"
#include "platform/messaging/xmpp/XmppJingleSession.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QTest>

namespace {
// The same fingerprint goes into both contents' DTLS elements, and the SDP is expected to carry it
// unchanged.
const QString kFingerprint = QStringLiteral(
    "7A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9");

// A voice-and-video session-initiate as XMPP clients write it; `replace` changes one piece of
// its text.
QString initiate(const QString &from = {}, const QString &to = {})
{
    // Two contents: "0" is audio sent both ways, with opus, PCMU, a source and two candidates; "1"
    // is video sent only by the initiator, with VP8 and no candidates.
    QString xml = QStringLiteral(
                      "<jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' sid='s1'>"
                      "<content creator='initiator' name='0' senders='both'>"
                      "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'>"
                      "<payload-type id='111' name='opus' clockrate='48000' channels='2'>"
                      "<parameter name='useinbandfec' value='1'/>"
                      "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='transport-cc'/></payload-type>"
                      "<payload-type id='0' name='PCMU' clockrate='8000'/>"
                      "<source xmlns='urn:xmpp:jingle:apps:rtp:ssma:0' ssrc='4242'>"
                      "<parameter name='cname' value='dino call'/></source>"
                      "<rtcp-mux/></description>"
                      "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' ufrag='abcd' "
                      "pwd='0123456789abcdefghijkl'>"
                      "<fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' hash='sha-256' setup='actpass'>%1</fingerprint>"
                      "<candidate foundation='1' component='1' protocol='udp' priority='2130706431' "
                      "ip='192.0.2.10' port='40000' type='host' generation='0' id='c1' network='0'/>"
                      "<candidate foundation='2' component='1' protocol='udp' priority='1694498815' "
                      "ip='198.51.100.7' port='40001' type='srflx' rel-addr='192.0.2.10' rel-port='40000' "
                      "generation='0' id='c2' network='0'/>"
                      "</transport></content>"
                      "<content creator='initiator' name='1' senders='initiator'>"
                      "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='video'>"
                      "<payload-type id='96' name='VP8' clockrate='90000'>"
                      "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack' subtype='pli'/></payload-type>"
                      "<rtcp-mux/></description>"
                      "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' ufrag='efgh' "
                      "pwd='klmnopqrstuvwxyz012345'>"
                      "<fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' hash='sha-256' setup='actpass'>%1</fingerprint>"
                      "</transport></content></jingle>")
                      .arg(kFingerprint);
    if (!from.isEmpty())
        xml.replace(from, to);
    return xml;
}

std::optional<CallDescription> read(const QString &xml)
{
    // An empty optional means the description was refused.
    return JingleDescription::fromJingle(XmppStanza::fromXml(xml.toUtf8()), true);
}
} // namespace

class TstJingleDescription : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aPartnersDescriptionReachesTheSdpWhole();
    void aFieldThatCouldAddALineRefusesTheDescription_data();
    void aFieldThatCouldAddALineRefusesTheDescription();
    void candidatesAreTriedOnlyWhereAPeerCanBe_data();
    void candidatesAreTriedOnlyWhereAPeerCanBe();
    void aSessionReadsThePartnersContentsByName();
    void aRelayCandidateTellsNothingOfTheMembersSocket_data();
    void aRelayCandidateTellsNothingOfTheMembersSocket();
    void aCandidateFieldThatDoesNotHoldIsRefused_data();
    void aCandidateFieldThatDoesNotHoldIsRefused();
    void anAnswerNamesPayloadTypesAsTheOfferDid();
};

void TstJingleDescription::aPartnersDescriptionReachesTheSdpWhole()
{
    const std::optional<CallDescription> description = read(initiate());
    QVERIFY(description);
    // Content "0" is audio and content "1" is video, in that order.
    QCOMPARE(description->contents.size(), 2);
    // No BUNDLE group: a transport for each content.
    QVERIFY(description->bundle.isEmpty());
    const CallDescription::Content &voice = description->contents.at(0);
    QCOMPARE(voice.media, QStringLiteral("audio"));
    QCOMPARE(voice.payloads.size(), 2);
    QCOMPARE(voice.payloads.first().name, QStringLiteral("opus"));
    QCOMPARE(voice.payloads.first().channels, 2);
    QCOMPARE(voice.candidates.size(), 2);
    // The srflx candidate's rel-addr is the host candidate's address.
    QCOMPARE(voice.candidates.at(1).relatedAddress, QStringLiteral("192.0.2.10"));
    // The senders value initiator becomes sendonly, the direction seen from the initiator's side.
    QCOMPARE(description->contents.at(1).direction, QStringLiteral("sendonly"));

    // Through webrtcbin's SDP and back: the same description, but for the candidates, which go
    // one by one.
    const QString sdp = description->toSdp();
    // These lines check that a parameter, the fingerprint and a source's cname with its space
    // reach the SDP as they were.
    QVERIFY(sdp.contains(QStringLiteral("a=fingerprint:sha-256 ") + kFingerprint));
    QVERIFY(sdp.contains(QStringLiteral("a=fmtp:111 useinbandfec=1")));
    QVERIFY(sdp.contains(QStringLiteral("a=ssrc:4242 cname:dino call")));
    std::optional<CallDescription> back = CallDescription::fromSdp(sdp);
    QVERIFY(back);
    CallDescription expected = *description;
    for (CallDescription::Content &content : expected.contents)
        content.candidates.clear();
    // The comparison covers everything except candidates, which were cleared from the expected
    // copy.
    QCOMPARE(*back, expected);

    // And to Jingle again: what goes out is what would come in.
    XmppStanza jingle(QStringLiteral("jingle"), XmppNs::Jingle);
    // toJingle returns the contents alone, so they go under a new bare jingle element without
    // action or sid.
    for (const XmppStanza &content : JingleDescription::toJingle(*description, true))
        jingle.addChild(content);
    const std::optional<CallDescription> again = JingleDescription::fromJingle(jingle, true);
    QVERIFY(again);
    // Unlike the SDP round trip, this one keeps the candidates as well.
    QCOMPARE(*again, *description);
}

void TstJingleDescription::aFieldThatCouldAddALineRefusesTheDescription_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // &#13;&#10; is the XML escape for CR LF, so the parsed value holds a break that would start a
    // new SDP line carrying a candidate.
    QTest::newRow("a line in a parameter") << "value='1'" << "value='1&#13;&#10;a=candidate:1 1 udp 1 10.0.0.1 9 typ host'";
    QTest::newRow("a line in the codec's name") << "name='opus'" << "name='opus&#10;a=x'";
    QTest::newRow("a line in a source's parameter") << "value='dino call'" << "value='dino&#13;&#10;a=x'";
    // A semicolon separates fmtp parameters, so it would add a parameter to the line.
    QTest::newRow("a separator in a parameter") << "value='1'" << "value='1;x=2'";
    QTest::newRow("a space in the ICE password") << "pwd='0123456789abcdefghijkl'" << "pwd='0123456789abcdefghij kl'";
    QTest::newRow("a fingerprint that is no fingerprint") << ">7A:1B" << ">7A:1B&#10;a=x";
    QTest::newRow("a setup role of its own") << "setup='actpass'" << "setup='passive&#10;'";
    QTest::newRow("media that is no call's") << "media='video'" << "media='application'";
    // RTP payload types fit in seven bits, so 200 is out of range.
    QTest::newRow("a payload type beyond RTP's") << "id='96'" << "id='200'";
    // PCMU's id becomes 111, which opus already uses in the same content.
    QTest::newRow("a payload type twice") << "id='0'" << "id='111'";
    // Removing VP8 leaves the video content with no payload type at all.
    QTest::newRow("no payload type") << "<payload-type id='96' name='VP8' clockrate='90000'>"
                                        "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack' subtype='pli'/>"
                                        "</payload-type>"
                                     << "";
    // The video content is renamed "0", the audio content's name.
    QTest::newRow("a content named twice") << "name='1'" << "name='0'";
    // A BUNDLE group is added that names content "9", which the jingle does not have.
    QTest::newRow("a group of contents not there")
        << "</jingle>"
        << "<group xmlns='urn:xmpp:jingle:apps:grouping:0' semantics='BUNDLE'><content name='9'/></group></jingle>";
}

void TstJingleDescription::aFieldThatCouldAddALineRefusesTheDescription()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    const QString xml = initiate(from, to);
    // Makes sure `from` was found, so a row with a mistyped `from` cannot pass on the unchanged,
    // valid template.
    QVERIFY(xml != initiate());
    QVERIFY(!read(xml));
}

void TstJingleDescription::candidatesAreTriedOnlyWhereAPeerCanBe_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("elsewhere"); // with a server elsewhere
    QTest::addColumn<bool>("trial"); // with a local trial server
    // Private addresses count with both kinds of server; only loopback depends on the server being
    // a local trial one.
    QTest::newRow("a public address") << "198.51.100.7" << true << true;
    QTest::newRow("a private address") << "192.168.1.20" << true << true;
    QTest::newRow("a public IPv6 address") << "2001:db8::7" << true << true;
    QTest::newRow("loopback") << "127.0.0.1" << false << true;
    QTest::newRow("loopback elsewhere in its net") << "127.3.2.1" << false << true;
    QTest::newRow("IPv6 loopback") << "::1" << false << true;
    // Unspecified, multicast, broadcast and link-local addresses are never tried, whatever the
    // server.
    QTest::newRow("unspecified") << "0.0.0.0" << false << false;
    QTest::newRow("IPv6 unspecified") << "::" << false << false;
    QTest::newRow("multicast") << "224.0.0.251" << false << false;
    QTest::newRow("IPv6 multicast") << "ff02::1" << false << false;
    QTest::newRow("broadcast") << "255.255.255.255" << false << false;
    QTest::newRow("link-local") << "169.254.10.1" << false << false;
    QTest::newRow("IPv6 link-local") << "fe80::1" << false << false;
}

void TstJingleDescription::candidatesAreTriedOnlyWhereAPeerCanBe()
{
    QFETCH(QString, address);
    QFETCH(bool, elsewhere);
    QFETCH(bool, trial);
    const std::optional<CallCandidate> candidate =
        CallCandidate::fromSdp(QStringLiteral("candidate:1 1 UDP 2130706431 %1 40000 typ host").arg(address));
    QVERIFY(candidate);
    QCOMPARE(candidate->isReachable(false), elsewhere);
    QCOMPARE(candidate->isReachable(true), trial);
}

// The partner's contents go by their names: an answer is read in the offer's order (and one
// naming other contents refused), and a candidate trickled once the partner's offer came is
// read by its content even while the offer still waits for the media.
void TstJingleDescription::aSessionReadsThePartnersContentsByName()
{
    // Builds a transport-info with one candidate in the content named `content`.
    const auto candidateIn = [](const QString &content) {
        return XmppStanza::fromXml(
            QStringLiteral("<jingle xmlns='urn:xmpp:jingle:1' action='transport-info' sid='s1'>"
                           "<content creator='initiator' name='%1'>"
                           "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' ufrag='efgh' "
                           "pwd='klmnopqrstuvwxyz012345'>"
                           "<candidate foundation='3' component='1' protocol='udp' priority='2130706431' "
                           "ip='192.0.2.11' port='40002' type='host' generation='0' id='c3' network='0'/>"
                           "</transport></content></jingle>")
                .arg(content)
                .toUtf8());
    };
    XmppConnection connection;
    const XmppContext context{&connection, [] { return XmppSettings{}; }};
    XmppJingleSession callee(context, QStringLiteral("s1"), false);
    // The callee takes the partner's offer first; the trickled candidates below are read against
    // it.
    QVERIFY(callee.takeDescription(XmppStanza::fromXml(initiate().toUtf8())));
    const QList<std::pair<int, CallCandidate>> trickled = callee.candidatesOf(candidateIn(QStringLiteral("1")));
    QCOMPARE(trickled.size(), 1);
    // Content "1" is the offer's second content, so the candidate comes back with index 1.
    QCOMPARE(trickled.first().first, 1);
    // The offer has no content "2", so its candidate yields nothing.
    QVERIFY(callee.candidatesOf(candidateIn(QStringLiteral("2"))).isEmpty());

    // The caller's own offer names its contents "0" (voice) and "1" (video).
    const CallDescription offer = *read(initiate());
    const auto answerOf = [](const QString &from, const QString &to) {
        // The template is turned into a session-accept, then its contents are swapped: head is
        // everything before the first <content, then comes the text from content "1" up to
        // </jingle>, then the text from the end of head up to content "1", which is content "0".
        QString xml = initiate(QStringLiteral("session-initiate"), QStringLiteral("session-accept"));
        // The video content first.
        const qsizetype video = xml.indexOf(QStringLiteral("<content creator='initiator' name='1'"));
        const qsizetype end = xml.lastIndexOf(QStringLiteral("</jingle>"));
        const QString head = xml.left(xml.indexOf(QStringLiteral("<content")));
        xml = head + xml.mid(video, end - video) + xml.mid(head.size(), video - head.size()) + QStringLiteral("</jingle>");
        return XmppStanza::fromXml(xml.replace(from, to).toUtf8());
    };
    XmppJingleSession caller(context, QStringLiteral("s1"), true);
    // The completion is ignored; the session only needs its own offer on record to match the
    // answer's names against.
    caller.describe(offer, [](const MessagingStatus &) { });
    // The answer arrives with video first, but it is read in the offer's order.
    const std::optional<CallDescription> answer = caller.takeDescription(answerOf({}, {}));
    QVERIFY(answer);
    QCOMPARE(answer->contents.size(), 2);
    QCOMPARE(answer->contents.at(0).media, QStringLiteral("audio"));
    QCOMPARE(answer->contents.at(1).media, QStringLiteral("video"));
    XmppJingleSession another(context, QStringLiteral("s1"), true);
    another.describe(offer, [](const MessagingStatus &) { });
    // With content "1" renamed "screen", a name the offer never had, the answer is refused.
    QVERIFY(!another.takeDescription(answerOf(QStringLiteral("name='1'"), QStringLiteral("name='screen'"))));
}

void TstJingleDescription::aRelayCandidateTellsNothingOfTheMembersSocket_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("relAddr");
    QTest::addColumn<QString>("relPort");
    QTest::newRow("relay") << "candidate:3 1 UDP 16777215 203.0.113.5 50001 typ relay raddr 192.0.2.10 rport 40000"
                           << "0.0.0.0" << "0";
    // IPv6 uses "::" as the unspecified address in the same place.
    QTest::newRow("IPv6 relay") << "candidate:3 1 UDP 16777215 2001:db8::5 50001 typ relay raddr 2001:db8::10 rport 40000"
                                << "::" << "0";
    // Without the policy that sends a call through the relay only, the partner learns the
    // member's addresses from the other candidates anyway.
    QTest::newRow("server reflexive") << "candidate:2 1 UDP 1694498815 198.51.100.7 40001 typ srflx raddr 192.0.2.10 rport 40000"
                                      << "192.0.2.10" << "40000";
    // A host candidate has no related address; empty strings are expected because it is written
    // without those attributes.
    QTest::newRow("host") << "candidate:1 1 UDP 2130706431 192.0.2.10 40000 typ host" << "" << "";
}

void TstJingleDescription::aRelayCandidateTellsNothingOfTheMembersSocket()
{
    QFETCH(QString, line);
    QFETCH(QString, relAddr);
    QFETCH(QString, relPort);
    const std::optional<CallCandidate> candidate = CallCandidate::fromSdp(line);
    QVERIFY(candidate);
    const XmppStanza element = JingleDescription::candidateToJingle(*candidate);
    // The relay's own address goes out unchanged; only the related fields are hidden.
    QCOMPARE(element.attribute(QStringLiteral("ip")), candidate->address);
    QCOMPARE(element.attribute(QStringLiteral("rel-addr")), relAddr);
    QCOMPARE(element.attribute(QStringLiteral("rel-port")), relPort);
    // The partner reads it as any candidate.
    const std::optional<CallCandidate> read = JingleDescription::candidateFromJingle(element);
    QVERIFY(read);
    QCOMPARE(read->address, candidate->address);
    QCOMPARE(read->port, candidate->port);
}

void TstJingleDescription::aCandidateFieldThatDoesNotHoldIsRefused_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("read");
    // Setting network to the value it already has keeps the template, the baseline that has to be
    // read.
    QTest::newRow("as written") << "network" << "0" << true;
    QTest::newRow("a server reflexive one") << "type" << "srflx" << true;
    QTest::newRow("over TCP") << "protocol" << "tcp" << false;
    QTest::newRow("a line in its foundation") << "foundation" << "1\r\na=x" << false;
    QTest::newRow("a word more in its address") << "ip" << "192.0.2.10 9" << false;
    QTest::newRow("a space after its port") << "port" << "40000 " << false;
    QTest::newRow("no address") << "ip" << "" << false;
    QTest::newRow("a name for an address") << "ip" << "example.org" << false;
    // 65536 is one more than the largest 16-bit port.
    QTest::newRow("a port beyond UDP's") << "port" << "65536" << false;
    // Only plain digits are allowed; a leading sign is refused even though the number would parse.
    QTest::newRow("a signed priority") << "priority" << "+1" << false;
    QTest::newRow("a type of its own") << "type" << "peer" << false;
    // rel-addr and rel-port are accepted only together; each of these rows sets just one of them.
    QTest::newRow("a related address without its port") << "rel-addr" << "192.0.2.10" << false;
    QTest::newRow("a related port without its address") << "rel-port" << "40000" << false;
}

// A partner's candidate is read field by field with the checks its SDP line would get: one whose
// field does not hold what it may is dropped whole.
void TstJingleDescription::aCandidateFieldThatDoesNotHoldIsRefused()
{
    QFETCH(QString, attribute);
    QFETCH(QString, value);
    QFETCH(bool, read);
    XmppStanza element = XmppStanza::fromXml(QByteArrayLiteral(
        "<candidate foundation='1' component='1' protocol='udp' priority='2130706431' ip='192.0.2.10' port='40000' "
        "type='host' generation='0' id='c1' network='0'/>"));
    // Only the one attribute is replaced; every other attribute stays as in the valid template.
    element.setAttribute(attribute, value);
    const std::optional<CallCandidate> candidate = JingleDescription::candidateFromJingle(element);
    QCOMPARE(candidate.has_value(), read);
    if (read)
        QCOMPARE(candidate->toSdp(), QStringLiteral("candidate:1 1 UDP 2130706431 192.0.2.10 40000 typ %1")
                                         .arg(element.attribute(QStringLiteral("type"))));
}

// webrtcbin answers in its own spelling ("OPUS") and with its own parameters; the partner's
// offer is what the answer must name.
void TstJingleDescription::anAnswerNamesPayloadTypesAsTheOfferDid()
{
    const std::optional<CallDescription> offer = read(initiate());
    QVERIFY(offer);
    // The audio answer uses webrtcbin's "OPUS" with its own fmtp and nack; the video answer adds
    // RED as 97, which the offer does not have.
    std::optional<CallDescription> answer = CallDescription::fromSdp(QStringLiteral(
        "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
        "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=rtpmap:111 OPUS/48000/2\r\n"
        "a=fmtp:111 sprop-stereo=0\r\na=rtcp-fb:111 nack\r\n"
        "m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\na=mid:1\r\na=rtpmap:96 VP8/90000\r\na=rtpmap:97 RED/90000\r\n"));
    QVERIFY(answer);
    answer->nameAsOffered(*offer);
    // The audio payloads become exactly the offer's opus payload, with its name, useinbandfec and
    // transport-cc; webrtcbin's sprop-stereo and nack are gone.
    QCOMPARE(answer->contents.at(0).payloads, QList<CallDescription::Payload>{offer->contents.at(0).payloads.first()});
    QCOMPARE(answer->contents.at(0).payloads.first().name, QStringLiteral("opus"));
    // VP8 with id 96 matches the offer's payload 96 in full.
    QCOMPARE(answer->contents.at(1).payloads.first(), offer->contents.at(1).payloads.first());
    // One the offer does not hold is left as it is.
    QCOMPARE(answer->contents.at(1).payloads.at(1).name, QStringLiteral("RED"));
}

// Runs without a GUI application, since none of these tests opens a window.
QTEST_GUILESS_MAIN(TstJingleDescription)
#include "tst_jingledescription.moc"
