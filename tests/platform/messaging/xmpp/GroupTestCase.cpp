/*
 * Gives the group test programs one Prosody per program, members signed in on clients of their
 * own, and raw XMPP connections that make, configure and invite into rooms directly. LogLines
 * swaps in a Qt message handler for as long as it lives, keeping each line logged and still
 * passing it on. initTestCase must succeed before any case can use m_server or m_fixture. A Member
 * is made by signedIn() or start() and closed by quit(). The helpers that need a reply wait for it
 * with XmppFixture::waitUntil and report false when it does not come.
 */
#include "tests/platform/messaging/xmpp/GroupTestCase.h"

#include "platform/messaging/xmpp/XmppMessageCodec.h"

// Static because qInstallMessageHandler takes a plain function pointer that cannot carry an
// object, so constructing a LogLines clears whatever an earlier one kept.
QStringList GroupTestCase::LogLines::s_lines;
QtMessageHandler GroupTestCase::LogLines::s_previous = nullptr;

GroupTestCase::LogLines::LogLines()
{
    s_lines.clear();
    s_previous = qInstallMessageHandler(&LogLines::keep);
}

GroupTestCase::LogLines::~LogLines()
{
    // Puts back the handler that was in place when this one was constructed.
    qInstallMessageHandler(s_previous);
}

int GroupTestCase::LogLines::count(const QString &text) const
{
    // Counts lines, not occurrences: a line holding `text` twice counts once.
    return int(std::count_if(s_lines.cbegin(), s_lines.cend(), [&text](const QString &line) { return line.contains(text); }));
}

void GroupTestCase::LogLines::keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_lines.append(message);
    // Passing each message on keeps the usual output visible while lines are being kept.
    if (s_previous)
        s_previous(type, context, message);
}

void GroupTestCase::initTestCase()
{
    m_server = std::make_unique<ProsodyServer>();
    // A failure here stops QtTest from running any of the program's cases, and the server's output
    // is shown as the reason.
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    m_fixture = std::make_unique<XmppFixture>(*m_server);
}

void GroupTestCase::cleanupTestCase()
{
    // The fixture was built on the server, so it goes first.
    m_fixture.reset();
    m_server.reset();
}

GroupTestCase::Member GroupTestCase::signedIn(const QString &prefix)
{
    Member member;
    member.name = XmppFixture::member(prefix);
    // A failed sign-in only warns, so the member is returned either way and the case has to check
    // its state itself.
    start(member);
    return member;
}

void GroupTestCase::start(Member &member)
{
    member.client = m_fixture->makeClient(member.name);
    member.log = std::make_unique<EventLog>(member.client.get());
    if (!XmppFixture::signIn(*member.client, member.name))
        qWarning() << "sign-in failed for" << member.name;
}

void GroupTestCase::quit(Member &member)
{
    // The log was given the client's raw pointer, so it is released before the client.
    member.log.reset();
    member.client.reset();
}

MessagingResult<MessagingGroup> GroupTestCase::create(Member &owner, const QStringList &invitees, GroupStyle style,
                                                      const QString &subject)
{
    GroupDraft draft;
    draft.subject = subject;
    draft.description = QStringLiteral("每周六下午");
    draft.invitees = invitees;
    draft.welcomeMessage = QStringLiteral("来玩");
    draft.style = style;
    draft.maxUsers = 50;
    return XmppFixture::await<MessagingGroup>(
        [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { owner.client->createGroup(draft, c, d); });
}

// An empty group list gives false.
bool GroupTestCase::inGroup(const Member &member, const QString &groupId)
{
    const QList<MessagingGroup> list = member.client->groups();
    return std::any_of(list.cbegin(), list.cend(),
                       [&groupId](const MessagingGroup &group) { return group.groupId == groupId; });
}

std::unique_ptr<XmppConnection> GroupTestCase::otherClient(const QString &prefix, const QString &resource,
                                                           QString *named)
{
    const QString name = XmppFixture::member(prefix);
    // The name is handed out even when provisioning or connecting fails and nullptr is returned.
    if (named)
        *named = name;
    auto provisioner = m_fixture->makeClient(name);
    // This client only provisions the account and is destroyed on return; the connection that is
    // returned is a separate one.
    if (!XmppFixture::provision(*provisioner, name))
        return nullptr;
    return connectionOf(name, resource);
}

bool GroupTestCase::enterRoom(XmppConnection &maker, const QString &id)
{
    const QString room = Jid::make(id, m_server->settings().groups());
    bool entered = false;
    QObject watch;
    // `watch` is the connection's context, so the slot is disconnected when the function returns,
    // before the captured locals go out of scope. A presence from the room with no type counts as
    // entered; an error presence does not.
    connect(&maker, &XmppConnection::received, &watch, [&entered, &room](const XmppStanza &stanza) {
        entered = entered ||
            (stanza.name() == QLatin1String("presence") && Jid::bare(stanza.from()) == room && stanza.type().isEmpty());
    });
    XmppStanza enter(QStringLiteral("presence"));
    // The nickname is always "maker", and the MUC <x/> marks the presence as a room join.
    enter.setAttribute(QStringLiteral("to"), room + QStringLiteral("/maker"));
    enter.addChild(XmppStanza(QStringLiteral("x"), XmppNs::Muc));
    maker.send(enter);
    return XmppFixture::waitUntil([&entered] { return entered; });
}

void GroupTestCase::invite(XmppConnection &inviter, const QString &id, const QString &username)
{
    XmppStanza invite(QStringLiteral("message"));
    invite.setAttribute(QStringLiteral("to"), Jid::make(id, m_server->settings().groups()));
    invite.addChild(XmppStanza(QStringLiteral("x"), XmppNs::MucUser))
        .addChild(XmppStanza(QStringLiteral("invite")))
        .setAttribute(QStringLiteral("to"), Jid::make(username, m_server->settings().domain));
    inviter.send(invite);
}

std::unique_ptr<XmppConnection> GroupTestCase::connectionOf(const QString &username, const QString &resource)
{
    auto connection = std::make_unique<XmppConnection>();
    if (!XmppFixture::open(*connection, m_server->settings(), username, resource))
        return nullptr;
    return connection;
}

bool GroupTestCase::configureRoom(XmppConnection &admin, const QString &roomJid,
                                  const QList<std::pair<QString, QString>> &fields)
{
    XmppStanza configure(QStringLiteral("iq"));
    configure.setAttribute(QStringLiteral("type"), QStringLiteral("set")).setAttribute(QStringLiteral("to"), roomJid);
    XmppStanza &form = configure.addChild(XmppStanza(QStringLiteral("query"), XmppNs::MucOwner))
                           .addChild(XmppStanza(QStringLiteral("x"), XmppNs::DataForm));
    form.setAttribute(QStringLiteral("type"), QStringLiteral("submit"));
    const auto field = [&form](const QString &var, const QString &value) {
        XmppStanza &item = form.addChild(XmppStanza(QStringLiteral("field")));
        item.setAttribute(QStringLiteral("var"), var);
        item.addTextChild(QStringLiteral("value"), value);
    };
    // FORM_TYPE is added first and the caller's fields after it, in the order given.
    field(QStringLiteral("FORM_TYPE"), QStringLiteral("http://jabber.org/protocol/muc#roomconfig"));
    for (const auto &[var, value] : fields)
        field(var, value);
    bool configured = false;
    admin.request(configure, nullptr,
                  [&configured](const XmppStanza &, const MessagingStatus &error) { configured = !error; });
    return XmppFixture::waitUntil([&] { return configured; });
}
