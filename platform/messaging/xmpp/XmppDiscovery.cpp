#include "platform/messaging/xmpp/XmppDiscovery.h"

#include "platform/messaging/xmpp/XmppClient.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include <algorithm>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

namespace {
const QString kCaps = QStringLiteral("http://jabber.org/protocol/caps");
// Far more than any client names; a longer answer or text is not taken.
constexpr qsizetype kMaxEntries = 500;
constexpr qsizetype kMaxText = 1024;
// Verification strings kept; the cache starts again when it is full.
constexpr qsizetype kMaxCached = 1000;

// The factors of what XEP-0115 hashes, each with its "<" escaped: the separator may not stand
// inside one, or {"a<b"} and {"a", "b"} would hash alike and an answer made of another's factors
// pass for it. A factor that holds the escape itself makes the answer ill-formed: {"a&lt;b"}
// would hash as {"a<b"}, and the escape would no longer tell them apart.
struct Factors {
    bool illFormed = false;

    QByteArray operator()(const QString &text)
    {
        if (text.contains(QLatin1String("&lt;")))
            illFormed = true;
        return text.toUtf8().replace('<', "&lt;");
    }
};

// What XEP-0115 hashes: each entry followed by "<", entries in octet order.
void append(QByteArray &text, std::vector<QByteArray> entries)
{
    std::sort(entries.begin(), entries.end());
    for (const QByteArray &entry : entries)
        text += entry + '<';
}

bool hasDuplicates(std::vector<QByteArray> entries)
{
    std::sort(entries.begin(), entries.end());
    return std::adjacent_find(entries.cbegin(), entries.cend()) != entries.cend();
}
} // namespace

XmppDiscovery::XmppDiscovery(XmppClient *client)
    : QObject(client)
    , m_client(client)
{
}

QString XmppDiscovery::node()
{
    return QStringLiteral("urn:velmora:client");
}

QStringList XmppDiscovery::features()
{
    // Calls: what the call engine (XmppCalls, JingleDescription) accepts and sends today: Jingle RTP
    // sessions with voice and video, ICE-UDP with DTLS-SRTP, RTCP feedback, sources and the
    // BUNDLE group, rung by Jingle Message Initiation.
    const QStringList calls = {
        XmppNs::Jingle,
        XmppNs::JingleRtp,
        QStringLiteral("urn:xmpp:jingle:apps:rtp:audio"),
        QStringLiteral("urn:xmpp:jingle:apps:rtp:video"),
        XmppNs::JingleRtcpFb,
        XmppNs::JingleSources,
        XmppNs::JingleGrouping,
        XmppNs::JingleIceUdp,
        XmppNs::JingleDtls,
        XmppNs::CallInvite,
    };
    // Messages and the rest: discovery itself, receipts, read markers, links to files, stanza
    // ids, rooms and pings.
    const QStringList messages = {
        kCaps,
        XmppNs::DiscoInfo,
        XmppNs::Receipts,
        XmppNs::Markers,
        XmppNs::Oob,
        XmppNs::StanzaId,
        XmppNs::Muc,
        XmppNs::Ping,
    };
    return calls + messages;
}

XmppStanza XmppDiscovery::info(const QString &node)
{
    XmppStanza query(QStringLiteral("query"), XmppNs::DiscoInfo);
    if (!node.isEmpty())
        query.setAttribute(QStringLiteral("node"), node);
    query.addChild(XmppStanza(QStringLiteral("identity")))
        .setAttribute(QStringLiteral("category"), QStringLiteral("client"))
        .setAttribute(QStringLiteral("type"), QStringLiteral("phone"))
        .setAttribute(QStringLiteral("name"), QStringLiteral("Velmora"));
    for (const QString &feature : features())
        query.addChild(XmppStanza(QStringLiteral("feature"))).setAttribute(QStringLiteral("var"), feature);
    return query;
}

XmppStanza XmppDiscovery::caps()
{
    static const QString ver = verification(info());
    XmppStanza c(QStringLiteral("c"), kCaps);
    c.setAttribute(QStringLiteral("hash"), QStringLiteral("sha-1"))
        .setAttribute(QStringLiteral("node"), node())
        .setAttribute(QStringLiteral("ver"), ver);
    return c;
}

QString XmppDiscovery::verification(const XmppStanza &query)
{
    Factors factor;
    std::vector<QByteArray> identities;
    for (const XmppStanza &identity : query.childrenNamed(QStringLiteral("identity"))) {
        // The library reads xml:lang as "lang".
        const QString lang = identity.hasAttribute(QStringLiteral("xml:lang")) ? identity.attribute(QStringLiteral("xml:lang"))
                                                                               : identity.attribute(QStringLiteral("lang"));
        identities.push_back(factor(identity.attribute(QStringLiteral("category"))) + '/' +
                             factor(identity.attribute(QStringLiteral("type"))) + '/' + factor(lang) + '/' +
                             factor(identity.attribute(QStringLiteral("name"))));
    }
    std::vector<QByteArray> features;
    for (const XmppStanza &feature : query.childrenNamed(QStringLiteral("feature")))
        features.push_back(factor(feature.attribute(QStringLiteral("var"))));
    // Extended information: forms with a hidden FORM_TYPE, by their type.
    std::vector<std::pair<QByteArray, QByteArray>> forms;
    for (const XmppStanza &form : query.childrenNamed(QStringLiteral("x"), XmppNs::DataForm)) {
        std::vector<QByteArray> types;
        bool hidden = false;
        std::vector<std::pair<QByteArray, std::vector<QByteArray>>> fields;
        for (const XmppStanza &field : form.childrenNamed(QStringLiteral("field"))) {
            std::vector<QByteArray> values;
            for (const XmppStanza &value : field.childrenNamed(QStringLiteral("value")))
                values.push_back(factor(value.text()));
            const QString var = field.attribute(QStringLiteral("var"));
            if (var == QLatin1String("FORM_TYPE")) {
                types.insert(types.end(), values.cbegin(), values.cend());
                hidden = field.attribute(QStringLiteral("type")) == QLatin1String("hidden");
                continue;
            }
            fields.emplace_back(factor(var), values);
        }
        // A form of several types cannot be told from others; one of none, or not hidden, is no
        // extension of the answer.
        if (types.size() > 1)
            return {};
        if (types.empty() || !hidden)
            continue;
        std::sort(fields.begin(), fields.end());
        QByteArray text = types.front() + '<';
        for (auto &[var, values] : fields) {
            text += var + '<';
            append(text, values);
        }
        forms.emplace_back(types.front(), text);
    }
    std::vector<QByteArray> formTypes;
    for (const auto &[type, text] : forms)
        formTypes.push_back(type);
    if (factor.illFormed || hasDuplicates(identities) || hasDuplicates(features) || hasDuplicates(formTypes))
        return {};
    std::sort(forms.begin(), forms.end());
    QByteArray text;
    append(text, identities);
    append(text, features);
    for (const auto &[type, form] : forms)
        text += form;
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toBase64());
}

bool XmppDiscovery::onIq(const XmppStanza &iq)
{
    const XmppStanza &query = iq.child(QStringLiteral("query"), XmppNs::DiscoInfo);
    if (query.isNull() || iq.type() != QLatin1String("get"))
        return false;
    // The device itself, or the capabilities it names; nodes of its own it has none.
    const QString asked = query.attribute(QStringLiteral("node"));
    const QString ownNode = node() + QLatin1Char('#') + caps().attribute(QStringLiteral("ver"));
    if (!asked.isEmpty() && asked != ownNode) {
        m_client->replyError(iq, QStringLiteral("cancel"), QStringLiteral("item-not-found"));
        return true;
    }
    XmppStanza reply(QStringLiteral("iq"));
    reply.setAttribute(QStringLiteral("type"), QStringLiteral("result")).setAttribute(QStringLiteral("id"), iq.id());
    if (!iq.from().isEmpty())
        reply.setAttribute(QStringLiteral("to"), iq.from());
    reply.addChild(info(asked));
    m_client->connection()->send(reply);
    return true;
}

bool XmppDiscovery::onPresence(const XmppStanza &presence)
{
    const QString from = presence.from();
    if (Jid::resource(from).isEmpty()) {
        // The server's word for every device of the account: all of them left.
        if (presence.type() == QLatin1String("unavailable")) {
            const QString bare = Jid::bare(from);
            m_devices.removeIf([&bare](const auto &device) { return Jid::bare(device.key()) == bare; });
            const QPointer<XmppDiscovery> self(this);
            for (const QString &device : m_questions.keys()) {
                if (Jid::bare(device) == bare)
                    dropQuestion(device);
                if (!self)
                    break;
            }
        }
        return false;
    }
    if (presence.type() == QLatin1String("unavailable")) {
        m_devices.remove(from);
        dropQuestion(from);
        return false;
    }
    if (!presence.type().isEmpty())
        return false;
    const XmppStanza &c = presence.child(QStringLiteral("c"), kCaps);
    Device device;
    const QString ver = c.attribute(QStringLiteral("ver"));
    const QString node = c.attribute(QStringLiteral("node"));
    if (!ver.isEmpty() && ver.size() <= kMaxText && node.size() <= kMaxText)
        device = Device{node, ver, c.attribute(QStringLiteral("hash")) == QLatin1String("sha-1"), {}};
    for (const char *name : {"show", "status", "priority"})
        device.shown += presence.child(QLatin1String(name)).text().left(kMaxText) + u'\n';
    const auto known = m_devices.constFind(from);
    const bool arrived = known == m_devices.cend() || *known == device;
    const bool again = known != m_devices.cend() && arrived;
    m_devices.insert(from, device);
    // The same presence again is a new session: a question to the one before is not its.
    if (again)
        dropQuestion(from);
    return arrived;
}

void XmppDiscovery::sessionEnded()
{
    m_devices.clear();
}

void XmppDiscovery::whenKnown(const QString &fullJid, QObject *context, std::function<void(const Capabilities &)> then)
{
    const Device device = m_devices.value(fullJid);
    // Only a hash this device can check makes an answer worth asking for.
    if (device.ver.isEmpty() || !device.sha1) {
        then({});
        return;
    }
    if (const auto cached = m_verified.constFind(device.ver); cached != m_verified.cend()) {
        then(*cached);
        return;
    }
    Question &question = m_questions[fullJid];
    question.waiting.append(Waiting{context, std::move(then)});
    if (question.waiting.size() == 1)
        ask(fullJid, device);
}

bool XmppDiscovery::namesAppNode(const QString &fullJid) const
{
    const auto device = m_devices.constFind(fullJid);
    return device != m_devices.cend() && device->node == node();
}

void XmppDiscovery::ask(const QString &fullJid, const Device &device)
{
    XmppStanza query(QStringLiteral("query"), XmppNs::DiscoInfo);
    query.setAttribute(QStringLiteral("node"), device.node + QLatin1Char('#') + device.ver);
    const quint64 number = ++m_asked;
    m_questions[fullJid].number = number;
    m_client->sendIq(QStringLiteral("get"), fullJid, query, this,
                     [this, fullJid, number, ver = device.ver](const XmppStanza &reply, const MessagingStatus &error) {
                         // A question to a session that has gone: a later one asks for itself.
                         if (m_questions.value(fullJid).number != number)
                             return;
                         const XmppStanza &answer = reply.child(QStringLiteral("query"), XmppNs::DiscoInfo);
                         const std::vector<XmppStanza> entries = answer.childrenNamed(QStringLiteral("feature"));
                         const std::vector<XmppStanza> identities = answer.childrenNamed(QStringLiteral("identity"));
                         const auto longer = [](const XmppStanza &entry) {
                             for (const char *name : {"var", "category", "type", "name"}) {
                                 if (entry.attribute(QLatin1String(name)).size() > kMaxText)
                                     return true;
                             }
                             return false;
                         };
                         const bool oversized = entries.size() + identities.size() > size_t(kMaxEntries) ||
                             std::any_of(entries.cbegin(), entries.cend(), longer) ||
                             std::any_of(identities.cbegin(), identities.cend(), longer);
                         if (error || oversized) {
                             answerWaiting(fullJid, {});
                             return;
                         }
                         if (verification(answer) != ver) {
                             qCInfo(lcXmpp) << "a device's capabilities do not match their hash: not taken";
                             answerWaiting(fullJid, {});
                             return;
                         }
                         Capabilities capabilities;
                         for (const XmppStanza &feature : entries)
                             capabilities.features.insert(feature.attribute(QStringLiteral("var")));
                         for (const XmppStanza &identity : identities) {
                             capabilities.identities.append(Identity{identity.attribute(QStringLiteral("category")),
                                                                     identity.attribute(QStringLiteral("type")),
                                                                     identity.attribute(QStringLiteral("name"))});
                         }
                         if (m_verified.size() >= kMaxCached)
                             m_verified.clear();
                         m_verified.insert(ver, capabilities);
                         answerWaiting(fullJid, capabilities);
                     });
}

void XmppDiscovery::dropQuestion(const QString &fullJid)
{
    if (m_questions.contains(fullJid))
        answerWaiting(fullJid, {});
}

void XmppDiscovery::answerWaiting(const QString &fullJid, const Capabilities &capabilities)
{
    const QList<Waiting> waiting = m_questions.take(fullJid).waiting;
    const QPointer<XmppDiscovery> self(this);
    for (const Waiting &entry : waiting) {
        if (entry.context)
            entry.then(capabilities);
        if (!self)
            return;
    }
}
