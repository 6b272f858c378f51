// What the XMPP back end reads from the wire, without a server: stanzas, message content (what
// other clients send included), call signals, capabilities' hashes, the settings' TLS rule and
// the links attachments may come from.
#include "platform/messaging/xmpp/XmppConnection.h"
#include "platform/messaging/xmpp/XmppDiscovery.h"
#include "platform/messaging/xmpp/XmppFileTransfer.h"
#include "platform/messaging/xmpp/XmppGroups.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QRegularExpression>
#include <QTest>

// A Qt Test class with no server: each private slot is one test, and each slot ending in _data
// fills a table whose rows QTest runs through the slot of the same name, one row at a time, with
// QFETCH reading the row's columns.
class TstXmppCodec : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stanzaSurvivesTheLibrary();
    void malformedXmlIsNull();
    void nestingIsBounded_data();
    void nestingIsBounded();
    void messageRoundTrip_data();
    void messageRoundTrip();
    void outgoingCarriesNothingLocal();
    void malformedMessageDropped_data();
    void malformedMessageDropped();
    void otherClientsText();
    void quickResponsesAreARobotMenu_data();
    void quickResponsesAreARobotMenu();
    void aChosenLineGoesAsItsValue();
    void facesGoOutAsUnicode();
    void filesOtherClientsShare_data();
    void filesOtherClientsShare();
    void messagesWithoutAnId();
    void whoseArchiveIdIsTrusted_data();
    void whoseArchiveIdIsTrusted();
    void capabilitiesHash_data();
    void capabilitiesHash();
    void callSignal_data();
    void callSignal();
    void stanzaErrors_data();
    void stanzaErrors();
    void tlsRule_data();
    void tlsRule();
    void attachmentLinks_data();
    void attachmentLinks();
    void groupOwner_data();
    void groupOwner();
};

namespace {
// Builds a one-to-one message to bob around the given body, with a fixed timestamp that
// messageRoundTrip compares exactly after the trip.
Message sample(const MessageBody &body)
{
    Message message = Message::make(QStringLiteral("bob"), ChatType::Single, body);
    message.timestamp = 1700000000123;
    return message;
}

// Takes the body by value and returns the changed copy, so each caller gets a body whose local
// paths sit under /home/member while its remote paths point at the upload host;
// outgoingCarriesNothingLocal searches the written XML for that /home/member prefix.
MessageBody remote(MessageBody body)
{
    body.localPath = QStringLiteral("/home/member/secret.jpg");
    body.thumbnailLocalPath = QStringLiteral("/home/member/secret_thumb.jpg");
    body.remotePath = QStringLiteral("https://upload.example/files/a1.bin");
    body.state = DownloadState::Succeeded;
    return body;
}

// The message after travelling: encoded, written by the library, parsed back, decoded.
std::optional<Message> travelled(const Message &message)
{
    // Encoding needs a recipient and a stanza type; "chat" is the one-to-one type used throughout
    // these tests.
    const XmppStanza stanza = XmppMessageCodec::encode(message, QStringLiteral("bob@example"), QStringLiteral("chat"));
    // Going through toXml and fromXml makes the test pass the message through real serialisation
    // and parsing, not just the in-memory stanza.
    return XmppMessageCodec::decode(XmppStanza::fromXml(stanza.toXml()));
}

// The content is spliced in as raw XML, not escaped, so rows can hand in whole elements; empty
// content gives a message element with no children, sender eve and id m1.
XmppStanza messageXml(const QString &content)
{
    return XmppStanza::fromXml(
        QStringLiteral("<message xmlns='jabber:client' from='eve@example/x' type='chat' id='m1'>%1</message>")
            .arg(content)
            .toUtf8());
}
} // namespace

// Sets an attribute and a text child that need escaping (&, <, quotes, CJK text and a character
// outside the Basic Multilingual Plane) and expects them back unchanged after writing and
// reparsing.
void TstXmppCodec::stanzaSurvivesTheLibrary()
{
    XmppStanza stanza(QStringLiteral("message"));
    stanza.setAttribute(QStringLiteral("to"), QStringLiteral("bob@example"))
        .setAttribute(QStringLiteral("id"), QStringLiteral("a&b"));
    stanza.addTextChild(QStringLiteral("body"), QStringLiteral("<hi> & \"中文\" 🂡"));
    stanza.addChild(XmppStanza(QStringLiteral("request"), XmppNs::Receipts));
    const XmppStanza back = XmppStanza::fromXml(stanza.toXml());
    QCOMPARE(back.name(), QStringLiteral("message"));
    QCOMPARE(back.id(), QStringLiteral("a&b"));
    QCOMPARE(back.child(QStringLiteral("body")).text(), QStringLiteral("<hi> & \"中文\" 🂡"));
    // Child lookup matches the namespace as well as the name: the same request element is found
    // under Receipts but not under Markers.
    QVERIFY(!back.child(QStringLiteral("request"), XmppNs::Receipts).isNull());
    QVERIFY(back.child(QStringLiteral("request"), XmppNs::Markers).isNull());
}

void TstXmppCodec::malformedXmlIsNull()
{
    // An unclosed element, plain text and empty input all give a null stanza rather than a
    // half-built one.
    QVERIFY(XmppStanza::fromXml("<message><body>open").isNull());
    QVERIFY(XmppStanza::fromXml("not xml").isNull());
    QVERIFY(XmppStanza::fromXml({}).isNull());
    // Reading a missing child never fails.
    QVERIFY(
        XmppStanza().child(QStringLiteral("a")).child(QStringLiteral("b")).attribute(QStringLiteral("c")).isEmpty());
}

// The depth bound is tested on both sides of XmppStanza::MaxDepth, so a change to the constant
// keeps the rows right.
void TstXmppCodec::nestingIsBounded_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("kept");

    QTest::newRow("as deep as allowed") << XmppStanza::MaxDepth << true;
    // For the next row each level costs seven bytes, "<a>" plus "</a>", so 256 * 1024 / 7 = 262144
    // / 7 gives 37449 levels in integer division, far past the bound.
    QTest::newRow("one level deeper") << XmppStanza::MaxDepth + 1 << false;
    // As deep as the server's 256 KiB stanza limit lets a peer nest.
    QTest::newRow("the server's limit") << 256 * 1024 / 7 << false;
}

void TstXmppCodec::nestingIsBounded()
{
    QFETCH(int, depth);
    QFETCH(bool, kept);
    QByteArray xml;
    // Builds depth opening tags followed by depth closing tags, a well-formed chain of nested <a>
    // elements; only the depth varies.
    for (int level = 0; level < depth; ++level)
        xml += "<a>";
    for (int level = 0; level < depth; ++level)
        xml += "</a>";
    // ignoreMessage has to be registered before fromXml runs; QTest fails the test if the expected
    // warning never comes, so this also checks that a drop is reported.
    if (!kept)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^dropped a stanza nested deeper")));
    const XmppStanza stanza = XmppStanza::fromXml(xml);
    QCOMPARE(!stanza.isNull(), kept);
    int levels = 0;
    // Walks down the chain of <a> children until a null one; a dropped stanza is null at once and
    // counts 0, while a kept one must count exactly depth, so no level was silently cut.
    for (const XmppStanza *inner = &stanza; !inner->isNull(); inner = &inner->child(QStringLiteral("a")))
        ++levels;
    QCOMPARE(levels, kept ? depth : 0);
}

// One row per body kind, each filled with the fields that kind carries, so the round trip compares
// more than the text.
void TstXmppCodec::messageRoundTrip_data()
{
    QTest::addColumn<MessageBody>("body");
    QTest::addColumn<QVariantMap>("ext");

    // An image carries both remote links, both sizes and a file length; all of them are compared
    // after the trip.
    MessageBody image = remote(MessageBody::forImage(QStringLiteral("/tmp/a.jpg")));
    image.thumbnailRemotePath = QStringLiteral("https://upload.example/files/a1_thumb.jpg");
    image.size = QSize(1024, 768);
    image.thumbnailSize = QSize(200, 150);
    image.fileLength = 123456;
    MessageBody voice = remote(MessageBody::forVoice(QStringLiteral("/tmp/a.amr"), 7));
    voice.fileLength = 4321;
    MessageBody video = remote(MessageBody::forVideo(QStringLiteral("/tmp/a.mp4")));
    video.duration = 12;
    video.thumbnailRemotePath = QStringLiteral("https://upload.example/files/v_thumb.jpg");
    // The file row uses a CJK file name, so the display name drawn from the path must survive
    // encoding.
    MessageBody file = remote(MessageBody::forFile(QStringLiteral("/tmp/规则.pdf")));

    QTest::newRow("text") << MessageBody::forText(QStringLiteral("今晚八点 <掼蛋> & more")) << QVariantMap();
    // The ext row nests one map inside another, checking that structured ext values come back as
    // maps and not flattened.
    QTest::newRow("text with ext") << MessageBody::forText(QStringLiteral("hi"))
                                   << QVariantMap{{QStringLiteral("em_robot_message"), true},
                                                  {QStringLiteral("msgtype"),
                                                   QVariantMap{{QStringLiteral("choice"), QStringLiteral("x")}}}};
    QTest::newRow("image") << image << QVariantMap();
    QTest::newRow("voice") << voice << QVariantMap();
    QTest::newRow("video") << video << QVariantMap();
    QTest::newRow("file") << file << QVariantMap();
    QTest::newRow("location") << MessageBody::forLocation(31.8206, 117.2272, QStringLiteral("合肥市 长江中路"))
                              << QVariantMap();
    QTest::newRow("command") << MessageBody::forCommand(QStringLiteral("typing")) << QVariantMap();
}

// Encodes, serialises, parses and decodes one body, then compares field by field; local paths and
// download state are left out of the comparison because they are not expected to travel.
void TstXmppCodec::messageRoundTrip()
{
    QFETCH(MessageBody, body);
    QFETCH(QVariantMap, ext);
    Message message = sample(body);
    message.ext = ext;
    const std::optional<Message> back = travelled(message);
    QVERIFY(back);
    QCOMPARE(back->messageId, message.messageId);
    QCOMPARE(back->timestamp, message.timestamp);
    QCOMPARE(back->ext, ext);
    QCOMPARE(back->bodies.size(), 1);
    const MessageBody &got = back->bodies.first();
    QCOMPARE(got.kind, body.kind);
    QCOMPARE(got.text, body.text);
    QCOMPARE(got.remotePath, body.remotePath);
    QCOMPARE(got.duration, body.duration);
    QCOMPARE(got.fileLength, body.fileLength);
    QCOMPARE(got.size, body.size);
    QCOMPARE(got.thumbnailRemotePath, body.thumbnailRemotePath);
    QCOMPARE(got.thumbnailSize, body.thumbnailSize);
    // Only bodies with an attachment carry a display name across; a text, location or command must
    // arrive with none.
    QCOMPARE(got.displayName, body.hasAttachment() ? body.displayName : QString());
    QCOMPARE(got.address, body.address);
    QCOMPARE(got.latitude, body.latitude);
    QCOMPARE(got.longitude, body.longitude);
}

// Encodes an image whose body still holds local paths and checks what goes on the wire.
void TstXmppCodec::outgoingCarriesNothingLocal()
{
    const XmppStanza stanza =
        XmppMessageCodec::encode(sample(remote(MessageBody::forImage(QStringLiteral("/tmp/a.jpg")))),
                                 QStringLiteral("bob@example"), QStringLiteral("chat"));
    const QByteArray xml = stanza.toXml();
    // QVERIFY2 prints the whole XML on failure, so a leaked local path shows where it went.
    QVERIFY2(!xml.contains("/home/member"), xml.constData());
    // An ordinary message asks for a delivery receipt and carries its remote link in an
    // out-of-band <x><url> element.
    QVERIFY(!stanza.child(QStringLiteral("request"), XmppNs::Receipts).isNull());
    QCOMPARE(stanza.child(QStringLiteral("x"), XmppNs::Oob).child(QStringLiteral("url")).text(),
             QStringLiteral("https://upload.example/files/a1.bin"));
    // Commands are neither archived nor asked a receipt for.
    const XmppStanza command = XmppMessageCodec::encode(sample(MessageBody::forCommand(QStringLiteral("x"))),
                                                        QStringLiteral("bob@example"), QStringLiteral("chat"));
    // A command is marked no-store and sends no receipt request, unlike the image above.
    QVERIFY(!command.child(QStringLiteral("no-store"), XmppNs::Hints).isNull());
    QVERIFY(command.child(QStringLiteral("request"), XmppNs::Receipts).isNull());
}

// Each row holds one defect that must make decode return nothing instead of a partial message.
void TstXmppCodec::malformedMessageDropped_data()
{
    QTest::addColumn<QString>("content");

    const QString ns = XmppNs::Message;
    const auto content = [&ns](const QString &inner) {
        // arg(ns, inner) fills %1 with the namespace and %2 with the inner elements in a single
        // pass.
        return QStringLiteral("<content xmlns='%1'>%2</content>").arg(ns, inner);
    };
    QTest::newRow("unknown kind") << content(QStringLiteral("<hologram url='https://a.example/x'/>"));
    // Link rows: a javascript: scheme, a file: scheme and a URL with user information are all
    // refused, even on known body kinds.
    QTest::newRow("script link") << content(QStringLiteral("<image url='javascript:alert(1)'/>"));
    QTest::newRow("file link") << content(QStringLiteral("<file url='file:///etc/passwd'/>"));
    QTest::newRow("link with a password") << content(QStringLiteral("<file url='https://u:p@a.example/x'/>"));
    // Value rows: an attachment without a url, a negative width, an overlarge duration, a word
    // where a number belongs and latitude 91 (outside -90 to 90) are each refused.
    QTest::newRow("attachment without link") << content(QStringLiteral("<voice duration='3'/>"));
    QTest::newRow("negative width") << content(QStringLiteral("<image url='https://a.example/x' width='-5'/>"));
    QTest::newRow("huge duration") << content(QStringLiteral("<voice url='https://a.example/x' duration='99999999'/>"));
    QTest::newRow("words for a number") << content(QStringLiteral("<file url='https://a.example/x' length='many'/>"));
    QTest::newRow("latitude off the globe") << content(QStringLiteral("<location latitude='91' longitude='0'/>"));
    // ext must be a JSON object: an array or text that does not parse as JSON makes the whole
    // message refused.
    QTest::newRow("ext not an object") << content(QStringLiteral("<text>a</text><ext>[1,2]</ext>"));
    QTest::newRow("ext not json") << content(QStringLiteral("<text>a</text><ext>{oops</ext>"));
    // A command may not travel with another body in the same content.
    QTest::newRow("command with company") << content(QStringLiteral("<command action='x'/><text>a</text>"));
    // An empty content element is refused, and so is a message with no body of any kind (the last
    // row, where messageXml adds no children).
    QTest::newRow("nothing in it") << content(QString());
    QTest::newRow("no body at all") << QString();
}

void TstXmppCodec::malformedMessageDropped()
{
    QFETCH(QString, content);
    QVERIFY(!XmppMessageCodec::decode(messageXml(content)));
}

// A plain <body> without the app's own content is read as a text message.
void TstXmppCodec::otherClientsText()
{
    const std::optional<Message> plain = XmppMessageCodec::decode(messageXml(QStringLiteral("<body>hello</body>")));
    QVERIFY(plain);
    QCOMPARE(plain->kind(), BodyKind::Text);
    QCOMPARE(plain->bodies.first().text, QStringLiteral("hello"));
    // A message id nobody could store safely is refused.
    const XmppStanza spaced = XmppStanza::fromXml("<message id='a b'><body>x</body></message>");
    QVERIFY(!XmppMessageCodec::decode(spaced));
    QVERIFY(!XmppMessageCodec::isSafeId(QString(200, QLatin1Char('a'))));
}

// The rows show how responses become menu lines: what the member sees (lines), what each line
// stands for (values) and whether the menu says it was shortened.
void TstXmppCodec::quickResponsesAreARobotMenu_data()
{
    QTest::addColumn<QString>("responses");
    QTest::addColumn<QStringList>("lines"); // empty: no menu, the text alone
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("cut"); // the menu says it shows only the first lines
    const auto response = [](const QString &attributes) {
        return QStringLiteral("<response xmlns='urn:xmpp:tmp:quick-response' %1/>").arg(attributes);
    };
    // With both attributes, the label is the line shown and the value is kept beside it.
    QTest::newRow("labels and values") << response(QStringLiteral("value='book' label='预订牌桌'")) +
            response(QStringLiteral("value='orders' label='查询订单'"))
                                       << QStringList{"预订牌桌", "查询订单"} << QStringList{"book", "orders"} << false;
    // A missing label and an empty one are treated alike: the value is shown in its place.
    QTest::newRow("a value without a label shows itself") << response(QStringLiteral("value='yes'")) +
            response(QStringLiteral("value='no' label=''"))
                                                          << QStringList{"yes", "no"} << QStringList{"yes", "no"} << false;
    // The &#10; entity puts a line break inside the label; the expected line has a space there, so
    // a menu line never spans two lines.
    QTest::newRow("a label on one line") << response(QStringLiteral("value='1' label='第一&#10;行'"))
                                         << QStringList{"第一 行"} << QStringList{"1"} << false;
    // Traced: a/甲 kept; a/乙 dropped because value a repeats; b/甲 dropped because label 甲 repeats;
    // a blank value and a missing value dropped; c/戊 kept, leaving two lines.
    QTest::newRow("repeats and empty values left out")
        << response(QStringLiteral("value='a' label='甲'")) + response(QStringLiteral("value='a' label='乙'")) +
            response(QStringLiteral("value='b' label='甲'")) + response(QStringLiteral("value=' ' label='丙'")) +
            response(QStringLiteral("label='丁'")) + response(QStringLiteral("value='c' label='戊'"))
        << QStringList{"甲", "戊"} << QStringList{"a", "c"} << false;
    // A 300-character value is dropped; with no line left the row expects no menu at all.
    QTest::newRow("an overlong value left out") << response(QStringLiteral("value='%1' label='长'").arg(QString(300, u'x')))
                                                << QStringList{} << QStringList{} << false;
    // Only the quick-response namespace counts; the same element in another namespace is ignored.
    QTest::newRow("another namespace") << QStringLiteral("<response xmlns='urn:example' value='a'/>") << QStringList{}
                                       << QStringList{} << false;
    // 40 responses build the long menu, and only the first 32 enter the expected lines.
    QString many;
    QStringList lines;
    for (int i = 0; i < 40; ++i) {
        many += response(QStringLiteral("value='%1'").arg(i));
        if (i < 32)
            lines.append(QString::number(i));
    }
    // With 40 responses the menu holds 32 lines and its cut flag is set.
    QTest::newRow("no more lines than a menu shows") << many << lines << lines << true;
    QString full;
    for (int i = 0; i < 32; ++i)
        full += response(QStringLiteral("value='%1'").arg(i));
    // Exactly 32 responses fill the menu without setting cut, so the flag marks lines actually
    // left out, not a full menu.
    QTest::newRow("as many lines as a menu shows") << full << lines << lines << false;
}

// A bot's quick responses (XEP-0439) read as the robot menu the chat shows: its body the title,
// a line for each response, the value kept beside it.
void TstXmppCodec::quickResponsesAreARobotMenu()
{
    QFETCH(QString, responses);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, values);
    QFETCH(bool, cut);
    const std::optional<Message> message =
        XmppMessageCodec::decode(messageXml(QStringLiteral("<body>您好，请问需要什么帮助？</body>") + responses));
    QVERIFY(message);
    QCOMPARE(message->bodies.value(0).text, QStringLiteral("您好，请问需要什么帮助？"));
    // Without usable lines the ext stays empty, so the chat shows a plain text and no robot menu.
    if (lines.isEmpty()) {
        QVERIFY(message->ext.isEmpty());
        return;
    }
    QVERIFY(message->ext.contains(QStringLiteral("em_robot_message")));
    const QVariantMap choice =
        message->ext.value(QStringLiteral("msgtype")).toMap().value(QStringLiteral("choice")).toMap();
    QCOMPARE(choice.value(QStringLiteral("title")).toString(), QStringLiteral("您好，请问需要什么帮助？"));
    QCOMPARE(choice.value(QStringLiteral("list")).toStringList(), lines);
    QCOMPARE(choice.value(QStringLiteral("cut")).toBool(), cut);
    // Every shown line maps back to its value, and a line the menu never held gives nullopt.
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(XmppMessageCodec::quickResponseValue(*message, lines.at(i)), std::optional<QString>(values.at(i)));
    QCOMPARE(XmppMessageCodec::quickResponseValue(*message, QStringLiteral("别的")), std::nullopt);
}

// What the member sends a bot is a plain body any bot reads: a chosen line's value; the app's
// own content keeps the line as the member saw it.
void TstXmppCodec::aChosenLineGoesAsItsValue()
{
    // A message marked as a robot reply carries the line the member picked; encode gets the line's
    // value as an extra argument.
    Message chosen = sample(MessageBody::forText(QStringLiteral("预订牌桌")));
    chosen.ext = {{QStringLiteral("em_robot_message"), true}};
    const XmppStanza stanza =
        XmppMessageCodec::encode(chosen, QStringLiteral("bot@example"), QStringLiteral("chat"), QStringLiteral("book"));
    // The body carries the value for the bot to read, while the app's own <content><text> keeps
    // the label the member saw.
    QCOMPARE(stanza.child(QStringLiteral("body")).text(), QStringLiteral("book"));
    QCOMPARE(stanza.child(QStringLiteral("content"), XmppNs::Message).child(QStringLiteral("text")).text(),
             QStringLiteral("预订牌桌"));
    // Without the value argument the body is the chosen text itself.
    QCOMPARE(XmppMessageCodec::encode(chosen, QStringLiteral("bot@example"), QStringLiteral("chat"))
                 .child(QStringLiteral("body"))
                 .text(),
             QStringLiteral("预订牌桌"));
}

void TstXmppCodec::facesGoOutAsUnicode()
{
    // The text holds two of the app's face codes around ordinary words.
    const XmppStanza stanza = XmppMessageCodec::encode(sample(MessageBody::forText(QStringLiteral("[):] 好牌 [(D)]"))),
                                                       QStringLiteral("bob@example"), QStringLiteral("chat"));
    // In the plain body, read by other clients, each code is replaced by the emoji this test
    // expects, and the words in between are left as they were.
    QCOMPARE(stanza.child(QStringLiteral("body")).text(), QStringLiteral("\U0001F60A 好牌 \U0001F44D"));
    // The app's own content keeps the codes other app members read.
    QCOMPARE(stanza.child(QStringLiteral("content"), XmppNs::Message).child(QStringLiteral("text")).text(),
             QStringLiteral("[):] 好牌 [(D)]"));
}

// Rows of what another client sends for a file: a <body>, an out-of-band <x><url>, or both; the
// expected display name is taken from the link.
void TstXmppCodec::filesOtherClientsShare_data()
{
    QTest::addColumn<QString>("content"); // what the other client's message holds
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");

    // The file name in the link is percent-encoded, and the rows expect it decoded in the display
    // name.
    const QString link = QStringLiteral("https://files.example/share/a1/%E7%89%8C%E6%A1%8C.png");
    const auto oob = [](const QString &url) { return QStringLiteral("<x xmlns='jabber:x:oob'><url>%1</url></x>").arg(url); };
    const auto body = [](const QString &text) { return QStringLiteral("<body>%1</body>").arg(text); };
    // The link may come in both forms, in the body alone or in the out-of-band element alone; each
    // is read as the same picture.
    QTest::newRow("picture") << body(link) + oob(link) << int(BodyKind::Image) << QStringLiteral("牌桌.png");
    QTest::newRow("link alone") << body(link) << int(BodyKind::Image) << QStringLiteral("牌桌.png");
    QTest::newRow("no body") << oob(link) << int(BodyKind::Image) << QStringLiteral("牌桌.png");
    // The extension picks the kind in these rows: .ogg gives voice, .pdf gives a file, .png an
    // image.
    QTest::newRow("voice note") << body(QStringLiteral("https://files.example/v.ogg")) + oob(QStringLiteral("https://files.example/v.ogg"))
                                << int(BodyKind::Voice) << QStringLiteral("v.ogg");
    QTest::newRow("document") << oob(QStringLiteral("https://files.example/rules.pdf")) << int(BodyKind::File)
                              << QStringLiteral("rules.pdf");
    // Texts that only mention a link stay texts.
    QTest::newRow("words with the link") << body(QStringLiteral("look ") + link) + oob(link) << int(BodyKind::Text) << QString();
    // A link without a file extension, a host the origin will not fetch and a link with user
    // information all stay plain texts.
    QTest::newRow("a page, not a file") << body(QStringLiteral("https://files.example/about")) << int(BodyKind::Text) << QString();
    QTest::newRow("another host") << body(QStringLiteral("https://elsewhere.example/a.png")) + oob(QStringLiteral("https://elsewhere.example/a.png"))
                                  << int(BodyKind::Text) << QString();
    QTest::newRow("a password in it") << body(QStringLiteral("https://u:p@files.example/a.png"))
                                      << int(BodyKind::Text) << QString();
    // A file: link in the out-of-band element alone gives no message at all, marked None in the
    // kind column.
    QTest::newRow("not the web") << oob(QStringLiteral("file:///etc/passwd.png")) << int(BodyKind::None) << QString();
}

void TstXmppCodec::filesOtherClientsShare()
{
    QFETCH(QString, content);
    QFETCH(int, kind);
    QFETCH(QString, name);
    MessageOrigin origin;
    // isFetchable decides which hosts may supply files; here only files.example, which the
    // "another host" row relies on.
    origin.isFetchable = [](const QUrl &url) { return url.host() == QLatin1String("files.example"); };
    const std::optional<Message> message = XmppMessageCodec::decode(messageXml(content), origin);
    // A refused message is mapped to None so the same column covers both a missing message and its
    // kind.
    QCOMPARE(message ? int(message->kind()) : int(BodyKind::None), kind);
    // Texts and refused messages have no file to inspect.
    if (kind == int(BodyKind::Text) || kind == int(BodyKind::None))
        return;
    const MessageBody &file = message->bodies.first();
    QCOMPARE(file.displayName, name);
    QVERIFY(file.remotePath.startsWith(QLatin1String("https://files.example/")));
    // A picture's thumbnail is the picture itself; nothing else has one.
    QCOMPARE(file.thumbnailRemotePath, kind == int(BodyKind::Image) ? file.remotePath : QString());
}

void TstXmppCodec::messagesWithoutAnId()
{
    // Builds a message with no id attribute and the same body each time, so only the stamp and the
    // time can change the id it gets.
    const auto withoutId = [](const QString &inner) {
        return XmppStanza::fromXml(
            QStringLiteral("<message xmlns='jabber:client' from='eve@example/x' type='chat'><body>same</body>%1</message>")
                .arg(inner)
                .toUtf8());
    };
    // The stamp's by attribute names whose archive claims to have stored the message.
    const QString stamp = QStringLiteral("<stanza-id xmlns='urn:xmpp:sid:0' by='%1' id='arch-7'/>");
    // The origin names me@example as the archive to trust and gives the time the id is derived
    // from when no trusted id exists.
    MessageOrigin origin{QStringLiteral("me@example"), QStringLiteral("eve"), 1700000000000, {}};
    // The member's own archive names it; nobody else's word counts.
    QCOMPARE(XmppMessageCodec::decode(withoutId(stamp.arg(QStringLiteral("me@example"))), origin)->messageId,
             QStringLiteral("arch-7"));
    // A stamp by the sender is ignored, and the id that replaces it still passes isSafeId.
    const QString forged = XmppMessageCodec::decode(withoutId(stamp.arg(QStringLiteral("eve@example"))), origin)->messageId;
    QVERIFY(forged != QLatin1String("arch-7"));
    QVERIFY(XmppMessageCodec::isSafeId(forged));
    // Without an archive, the same text at the same time is the same message, at another time not.
    QCOMPARE(XmppMessageCodec::decode(withoutId(QString()), origin)->messageId, forged);
    // One second later (1000 added to time) the same text gets a different id.
    origin.time += 1000;
    QVERIFY(XmppMessageCodec::decode(withoutId(QString()), origin)->messageId != forged);
}

// Rows of where a <stanza-id> sits, whether the account's server stamps, and which archive id, if
// any, the reader must trust.
void TstXmppCodec::whoseArchiveIdIsTrusted_data()
{
    QTest::addColumn<QString>("stanza");
    QTest::addColumn<bool>("accountStamps"); // the member's server announces urn:xmpp:sid:0
    QTest::addColumn<QString>("resultId"); // the archive result it came in, when read on catch-up
    QTest::addColumn<QString>("trusted"); // the archive id the reader keys it by

    // The one-to-one message goes from eve to me@example; the groupchat one comes from room g1 by
    // eve; neither has an id of its own.
    const QString chat = QStringLiteral("<message xmlns='jabber:client' from='eve@example/x' to='me@example' "
                                        "type='chat'><body>hi</body>%1</message>");
    const QString groupchat = QStringLiteral("<message xmlns='jabber:client' from='g1@groups.example/eve' "
                                             "type='groupchat'><body>hi</body>%1</message>");
    const auto stamp = [](const QString &by, const QString &id) {
        return QStringLiteral("<stanza-id xmlns='urn:xmpp:sid:0' by='%1' id='%2'/>").arg(by, id);
    };
    // Only when the member's server stamps is a stamp by me@example trusted.
    QTest::newRow("the member's server, which stamps") << chat.arg(stamp("me@example", "srv-1")) << true << QString()
                                                       << "srv-1";
    // Without sid:0 the server leaves a sender's stanza-id in place: an id by the member is anyone's.
    QTest::newRow("the member's server, which does not stamp") << chat.arg(stamp("me@example", "srv-1")) << false
                                                               << QString() << QString();
    // With two stamps by me@example, the one before the server's is not trusted either; the row
    // expects no trusted id.
    QTest::newRow("a forged one by the member in a one-to-one message, after the server's")
        << chat.arg(stamp("me@example", "forged") + stamp("me@example", "srv-1")) << false << QString() << QString();
    // Stamps by the sender or by a room inside a one-to-one message are never trusted.
    QTest::newRow("another's archive in a one-to-one message") << chat.arg(stamp("eve@example", "eve-1")) << true
                                                               << QString() << QString();
    QTest::newRow("a room's in a one-to-one message") << chat.arg(stamp("g1@groups.example", "room-1")) << true
                                                      << QString() << QString();
    // The room's stamp on its own groupchat message is trusted whether or not the account's server
    // stamps.
    QTest::newRow("the room, for its own message") << groupchat.arg(stamp("g1@groups.example", "room-1")) << false
                                                   << QString() << "room-1";
    // A stamp by the member's archive on a room's message is not trusted.
    QTest::newRow("the member's in a room's message") << groupchat.arg(stamp("me@example", "srv-1")) << true
                                                      << QString() << QString();
    // On catch-up the archive's own id (its result's) wins over one copied inside what it forwards.
    QTest::newRow("the archive's own on catch-up, a copy inside") << chat.arg(stamp("me@example", "copied")) << true
                                                                  << "mam-9" << "mam-9";
    // On catch-up the archive's result id wins even when the account's server does not stamp.
    QTest::newRow("the archive's own on catch-up, the server not stamping")
        << chat.arg(stamp("me@example", "copied")) << false << "mam-9" << "mam-9";
    // The same holds for a room archive's answer on catch-up.
    QTest::newRow("a room archive's own on catch-up") << groupchat.arg(stamp("g1@groups.example", "copied")) << false
                                                      << "mam-9" << "mam-9";
}

// A <stanza-id> is the archive's word only where nobody else could have put it there: the
// member's own server that stamps (and so drops one in his name a sender put in), the room for
// its own messages, and on catch-up the archive's answer itself.
void TstXmppCodec::whoseArchiveIdIsTrusted()
{
    QFETCH(QString, stanza);
    QFETCH(bool, accountStamps);
    QFETCH(QString, resultId);
    QFETCH(QString, trusted);
    // The rows' XML must parse; a null stanza would make every comparison below meaningless.
    XmppStanza message = XmppStanza::fromXml(stanza.toUtf8());
    QVERIFY(!message.isNull());
    const QString account = QStringLiteral("me@example");
    // trustedArchive picks the archive whose stamp may be believed for this message, or none.
    QString archive = XmppMessageCodec::trustedArchive(message, account, accountStamps);
    // On catch-up the archive that was queried is known, so the test sets it directly and records
    // the result id through keepArchiveId before reading it back.
    if (!resultId.isEmpty()) {
        // The archive asked: the member's own, or the room's for a room's message.
        archive = message.type() == QLatin1String("groupchat") ? Jid::bare(message.from()) : account;
        XmppMessageCodec::keepArchiveId(message, archive, resultId);
    }
    // archiveId reads the id stored for that archive; the rows expect an empty string when nothing
    // is trusted.
    QCOMPARE(XmppMessageCodec::archiveId(message, archive), trusted);
    // A message without an id of its own is known by the trusted one, else by a digest.
    const std::optional<Message> decoded =
        XmppMessageCodec::decode(message, MessageOrigin{archive, QStringLiteral("eve"), 1700000000000, {}});
    QVERIFY(decoded);
    // The decoded message takes the trusted id exactly when there is one; otherwise it gets a
    // digest that differs from it.
    QCOMPARE(decoded->messageId == trusted, !trusted.isEmpty());
}

// Rows of a disco#info answer and the verification string expected for it; an empty string means
// the answer is refused.
void TstXmppCodec::capabilitiesHash_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("ver");

    // The same four features serve most rows, so only identities and forms change between them.
    const QString features = QStringLiteral(
        "<feature var='http://jabber.org/protocol/caps'/><feature var='http://jabber.org/protocol/disco#info'/>"
        "<feature var='http://jabber.org/protocol/disco#items'/><feature var='http://jabber.org/protocol/muc'/>");
    // XEP-0115's own examples.
    QTest::newRow("simple") << QStringLiteral("<identity category='client' type='pc' name='Exodus 0.9.1'/>") + features
                            << QStringLiteral("QgayPKawpkPSDYmwT/WM94uAlu0=");
    QTest::newRow("complex")
        << QStringLiteral("<identity xml:lang='en' category='client' name='Psi 0.11' type='pc'/>"
                          "<identity xml:lang='el' category='client' name='Ψ 0.11' type='pc'/>") +
               features +
               QStringLiteral("<x xmlns='jabber:x:data' type='result'>"
                              "<field var='FORM_TYPE' type='hidden'><value>urn:xmpp:dataforms:softwareinfo</value></field>"
                              "<field var='ip_version'><value>ipv4</value><value>ipv6</value></field>"
                              "<field var='os'><value>Mac</value></field>"
                              "<field var='os_version'><value>10.5.1</value></field>"
                              "<field var='software'><value>Psi</value></field>"
                              "<field var='software_version'><value>0.11</value></field></x>")
        << QStringLiteral("q07IKJEyjvHSyhy//CH0CxmKi8w=");
    // A feature named twice makes the answer worthless.
    QTest::newRow("duplicate") << QStringLiteral("<identity category='client' type='pc'/>") + features +
                                      QStringLiteral("<feature var='http://jabber.org/protocol/muc'/>")
                               << QString();
    // A "<" inside a factor is escaped: {"a<b"} and {"a", "b"} hash apart.
    QTest::newRow("a feature holding the separator")
        << QStringLiteral("<identity category='client' type='pc'/><feature var='a&lt;b'/>")
        << QStringLiteral("cXuHWtoIJ7ItpBOoO0NJM/Sywrc=");
    // A feature holding an escaped < and two features a and b are expected to give different
    // hashes, so escaping keeps the factors apart.
    QTest::newRow("the features it would join")
        << QStringLiteral("<identity category='client' type='pc'/><feature var='a'/><feature var='b'/>")
        << QStringLiteral("gyZP+QtdT0Wx482rIjCoK1p5CWk=");
    // A factor holding the escape itself would hash as one holding the separator: ill-formed.
    QTest::newRow("a feature holding the escape")
        << QStringLiteral("<identity category='client' type='pc'/><feature var='a&amp;lt;b'/>") << QString();
    // The escape sequence is refused wherever it appears: in a feature, in an identity's name or
    // in a form value.
    QTest::newRow("a name holding the escape")
        << QStringLiteral("<identity category='client' type='pc' name='a&amp;lt;b'/>") + features << QString();
    QTest::newRow("a form's value holding the escape")
        << QStringLiteral("<identity category='client' type='pc'/>") + features +
               QStringLiteral("<x xmlns='jabber:x:data' type='result'>"
                              "<field var='FORM_TYPE' type='hidden'><value>urn:xmpp:dataforms:softwareinfo</value></field>"
                              "<field var='os'><value>a&amp;lt;b</value></field></x>")
        << QString();
    // A form of two types is ill-formed; one whose type is not hidden is no part of the answer.
    const QString form = QStringLiteral("<x xmlns='jabber:x:data' type='result'><field var='FORM_TYPE'%1>%2</field>"
                                        "<field var='os'><value>Mac</value></field></x>");
    // A FORM_TYPE with two values makes the answer refused.
    QTest::newRow("two form types")
        << QStringLiteral("<identity category='client' type='pc' name='Exodus 0.9.1'/>") + features +
               form.arg(QStringLiteral(" type='hidden'"),
                        QStringLiteral("<value>urn:xmpp:dataforms:softwareinfo</value><value>urn:example:other</value>"))
        << QString();
    // A form whose FORM_TYPE is not hidden is left out of the hash: the expected value equals the
    // simple row's.
    QTest::newRow("a form type not hidden")
        << QStringLiteral("<identity category='client' type='pc' name='Exodus 0.9.1'/>") + features +
               form.arg(QString(), QStringLiteral("<value>urn:xmpp:dataforms:softwareinfo</value>"))
        << QStringLiteral("QgayPKawpkPSDYmwT/WM94uAlu0=");
}

void TstXmppCodec::capabilitiesHash()
{
    QFETCH(QString, query);
    QFETCH(QString, ver);
    // Each row's elements are wrapped in a disco#info query before hashing.
    const XmppStanza parsed =
        XmppStanza::fromXml(QStringLiteral("<query xmlns='%1'>%2</query>").arg(XmppNs::DiscoInfo, query).toUtf8());
    // An ill-formed answer yields an empty verification string, which the rows give as their
    // expected value.
    QCOMPARE(XmppDiscovery::verification(parsed), ver);
    // The device's own presence names the hash of its own answer.
    QCOMPARE(XmppDiscovery::caps().attribute(QStringLiteral("ver")),
             XmppDiscovery::verification(XmppStanza::fromXml(XmppDiscovery::info().toXml())));
}

// Rows of a call element and whether decodeCall accepts it; %1 is filled with the RTP namespace at
// once, and %2 later with the call namespace.
void TstXmppCodec::callSignal_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("valid");

    const QString rtp = XmppNs::JingleRtp;
    // arg(rtp) replaces only %1, the lowest placeholder, and leaves %2 in place; rows without %1
    // skip arg and keep %2 as written.
    QTest::newRow("video proposal")
        << QStringLiteral("<propose xmlns='%2' id='s1'><description xmlns='%1' media='audio'/>"
                          "<description xmlns='%1' media='video'/></propose>").arg(rtp)
        << true;
    QTest::newRow("rejected busy")
        << QStringLiteral("<reject xmlns='%2' id='s1'><reason xmlns='urn:xmpp:jingle:1'><busy/></reason></reject>")
        << true;
    // An unknown step, a proposal offering only a media type that is not voice, an id containing a
    // space and a missing id are each refused.
    QTest::newRow("unknown step") << QStringLiteral("<dance xmlns='%2' id='s1'/>") << false;
    QTest::newRow("proposal without a voice")
        << QStringLiteral("<propose xmlns='%2' id='s1'><description xmlns='%1' media='hologram'/></propose>").arg(rtp)
        << false;
    QTest::newRow("unsafe id") << QStringLiteral("<proceed xmlns='%2' id='a b'/>") << false;
    QTest::newRow("no id") << QStringLiteral("<retract xmlns='%2'/>") << false;
}

void TstXmppCodec::callSignal()
{
    QFETCH(QString, element);
    QFETCH(bool, valid);
    // Fills %2 with the call namespace, then checks only whether decoding succeeds.
    const XmppStanza stanza = messageXml(QString(element).replace(QStringLiteral("%2"), XmppNs::CallInvite));
    QCOMPARE(XmppMessageCodec::decodeCall(stanza).has_value(), valid);

    // The round trip below does not depend on the row and runs for every row.
    CallSignal signal;
    signal.sessionId = QStringLiteral("s9");
    signal.action = CallSignal::Action::Propose;
    signal.type = CallType::Video;
    const std::optional<CallSignal> back = XmppMessageCodec::decodeCall(
        XmppStanza::fromXml(XmppMessageCodec::encodeCall(QStringLiteral("bob@example"), signal).toXml()));
    QVERIFY(back);
    QCOMPARE(back->sessionId, signal.sessionId);
    QCOMPARE(back->action, signal.action);
    QCOMPARE(back->type, signal.type);

    // A reason goes as Jingle's; one Jingle does not know goes as a general error.
    signal.action = CallSignal::Action::Retract;
    signal.reason = QStringLiteral("cancel");
    QCOMPARE(XmppMessageCodec::decodeCall(XmppMessageCodec::encodeCall(QStringLiteral("bob@example"), signal))->reason,
             QStringLiteral("cancel"));
    signal.reason = QStringLiteral("<script/>");
    QCOMPARE(XmppMessageCodec::decodeCall(XmppMessageCodec::encodeCall(QStringLiteral("bob@example"), signal))->reason,
             QStringLiteral("general-error"));
}

// Rows of an error condition and the error code it maps to; an unknown condition falls back to
// General.
void TstXmppCodec::stanzaErrors_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("code");

    QTest::newRow("conflict") << "conflict" << int(MessagingErrorCode::AlreadyExists);
    QTest::newRow("item-not-found") << "item-not-found" << int(MessagingErrorCode::NotFound);
    QTest::newRow("forbidden") << "forbidden" << int(MessagingErrorCode::NotAllowed);
    // Two conditions, forbidden and registration-required, both map to NotAllowed.
    QTest::newRow("registration-required") << "registration-required" << int(MessagingErrorCode::NotAllowed);
    QTest::newRow("unknown") << "made-up" << int(MessagingErrorCode::General);
}

void TstXmppCodec::stanzaErrors()
{
    QFETCH(QString, condition);
    QFETCH(int, code);
    // The condition sits in the stanzas namespace next to a <text>, as an error reply carries it.
    const XmppStanza reply =
        XmppStanza::fromXml(QStringLiteral("<iq type='error' id='1'><error type='cancel'><%1 "
                                           "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text "
                                           "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>why</text></error></iq>")
                                .arg(condition)
                                .toUtf8());
    const MessagingStatus error = XmppConnection::stanzaError(reply);
    // A MessagingStatus tests true when it holds an error.
    QVERIFY(error);
    QCOMPARE(error->number(), code);
    // A result reply holds no error.
    QVERIFY(!XmppConnection::stanzaError(XmppStanza::fromXml("<iq type='result' id='1'/>")));
}

// Rows of where the server is and whether TLS must be checked; the check is relaxed only for a
// loopback host with no CA file and trustLoopback set.
void TstXmppCodec::tlsRule_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<bool>("trustLoopback");
    QTest::addColumn<bool>("checked");

    QTest::newRow("a server elsewhere") << "xmpp.example.com"
                                        << "" << true << true;
    QTest::newRow("an address elsewhere") << "203.0.113.7"
                                          << "" << true << true;
    QTest::newRow("loopback trial server") << "127.0.0.1"
                                           << "" << true << false;
    QTest::newRow("localhost trial server") << "localhost"
                                            << "" << true << false;
    // A CA file restores the check even on loopback.
    QTest::newRow("loopback with its authority") << "127.0.0.1"
                                                 << "/tmp/ca.crt" << true << true;
    // With trustLoopback off, the IPv6 loopback address is checked too.
    QTest::newRow("loopback not trusted") << "::1"
                                          << "" << false << true;
}

void TstXmppCodec::tlsRule()
{
    QFETCH(QString, host);
    QFETCH(QString, caFile);
    QFETCH(bool, trustLoopback);
    QFETCH(bool, checked);
    // The domain is fixed, so only the host, CA file and loopback flag vary between rows.
    XmppSettings settings;
    settings.domain = QStringLiteral("example.com");
    settings.host = host;
    settings.caFile = caFile;
    settings.trustLoopback = trustLoopback;
    QCOMPARE(settings.requiresCheckedTls(), checked);
}

// Rows of the server's host, an attachment URL and whether downloads from it are allowed, all with
// domain example.com.
void TstXmppCodec::attachmentLinks_data()
{
    QTest::addColumn<QString>("server"); // where the messaging server is reached
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("acceptable");

    const QString remote = QStringLiteral("xmpp.example.com");
    const QString local = QStringLiteral("127.0.0.1");
    QTest::newRow("the server's upload host") << remote << "https://upload.example.com/f/1.jpg" << true;
    // The domain itself, with a port, counts as much as its subdomains.
    QTest::newRow("the domain itself") << remote << "https://example.com:5281/f/1.jpg" << true;
    QTest::newRow("a host of the peer's choosing") << remote << "https://tracker.example.net/pixel.jpg" << false;
    // evilexample.com ends with the domain's letters but is not a subdomain, so it is refused.
    QTest::newRow("a look-alike domain") << remote << "https://evilexample.com/f/1.jpg" << false;
    // Plain http is refused for a remote server.
    QTest::newRow("http elsewhere") << remote << "http://upload.example.com/f/1.jpg" << false;
    // Loopback URLs, http or https, are allowed only while the server itself is on loopback.
    QTest::newRow("http on loopback, server on loopback") << local << "http://127.0.0.1:5280/f/1.jpg" << true;
    QTest::newRow("https on loopback, server on loopback") << local << "https://localhost:5281/f/1.jpg" << true;
    QTest::newRow("http on loopback, server remote") << remote << "http://127.0.0.1:5280/f/1.jpg" << false;
    QTest::newRow("https on loopback, server remote") << remote << "https://127.0.0.1:631/f/1.jpg" << false;
    QTest::newRow("localhost, server remote") << remote << "https://localhost:8080/admin" << false;
    QTest::newRow("IPv6 loopback, server remote") << remote << "https://[::1]:8080/f/1.jpg" << false;
    // User information, a file: scheme or a missing host are refused.
    QTest::newRow("user information") << remote << "https://a:b@upload.example.com/f" << false;
    QTest::newRow("file") << remote << "file:///etc/passwd" << false;
    QTest::newRow("no host") << remote << "https:///f" << false;
}

void TstXmppCodec::attachmentLinks()
{
    QFETCH(QString, server);
    QFETCH(QString, url);
    QFETCH(bool, acceptable);
    // The settings must be set before isAcceptable, because the decision depends on the server's
    // host and domain.
    XmppFileTransfer files(nullptr);
    XmppSettings settings;
    settings.domain = QStringLiteral("example.com");
    settings.host = server;
    files.setSettings(settings);
    QCOMPARE(files.isAcceptable(QUrl(url)), acceptable);
}

// Rows of a group id and the owner it names: the text before the last dash.
void TstXmppCodec::groupOwner_data()
{
    QTest::addColumn<QString>("groupId");
    QTest::addColumn<QString>("owner");

    QTest::newRow("plain") << "13800000000-5f3a9c"
                           << "13800000000";
    // With a dash in the name, the split is at the last dash, so ann-marie stays whole.
    QTest::newRow("dash in the name") << "ann-marie-77aa"
                                      << "ann-marie";
    // An id with no dash, or one that starts with a dash, names no owner.
    QTest::newRow("no owner") << "5f3a9c"
                              << "";
    QTest::newRow("leading dash") << "-5f3a9c"
                                  << "";
}

void TstXmppCodec::groupOwner()
{
    QFETCH(QString, groupId);
    QFETCH(QString, owner);
    QCOMPARE(XmppGroups::ownerOf(groupId), owner);
}

// QTEST_GUILESS_MAIN runs the tests under QCoreApplication; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstXmppCodec)
#include "tst_xmppcodec.moc"
