#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

struct _xmpp_stanza_t;
struct _xmpp_ctx_t;

// One XML element of the XMPP stream as a plain value: name, attributes (the namespace is the
// "xmlns" attribute), text and child elements. The library parses and writes the stream; the
// client reads and builds stanzas only through this type, so nothing of the library's memory
// rules leaks into it. Whatever a peer sent may be missing: every read answers an empty value.
class XmppStanza {
public:
    // The deepest nesting read from the network: far beyond any stanza the service uses, and a
    // bound on every walk over one.
    static constexpr int MaxDepth = 32;

    XmppStanza() = default;
    explicit XmppStanza(const QString &name, const QString &xmlns = {});

    bool isNull() const { return m_name.isEmpty(); }
    QString name() const { return m_name; }
    QString xmlns() const { return attribute(QStringLiteral("xmlns")); }
    QString attribute(const QString &name) const;
    bool hasAttribute(const QString &name) const;
    XmppStanza &setAttribute(const QString &name, const QString &value);
    QString id() const { return attribute(QStringLiteral("id")); }
    QString type() const { return attribute(QStringLiteral("type")); }
    QString from() const { return attribute(QStringLiteral("from")); }
    QString to() const { return attribute(QStringLiteral("to")); }

    // The element's own text (its text children joined).
    QString text() const { return m_text; }
    XmppStanza &setText(const QString &text);

    const std::vector<XmppStanza> &children() const { return m_children; }
    // The first child named `name` (and in `xmlns` when given); a null stanza when there is none.
    const XmppStanza &child(const QString &name, const QString &xmlns = {}) const;
    // The first child in `xmlns`, whatever its name.
    const XmppStanza &childIn(const QString &xmlns) const;
    // The first child named `name` (and in `xmlns` when given), to change; null when there is none.
    XmppStanza *findChild(const QString &name, const QString &xmlns = {});
    std::vector<XmppStanza> childrenNamed(const QString &name, const QString &xmlns = {}) const;
    void removeChildren(const QString &name, const QString &xmlns = {});
    // Adds a copy of `child` and answers the copy, for building nested elements.
    XmppStanza &addChild(const XmppStanza &child);
    // Adds <name>text</name>.
    XmppStanza &addTextChild(const QString &name, const QString &text);

    // The element as XML text (the library writes it), for logs of malformed input and tests.
    QByteArray toXml() const;
    // Parses one element; a null stanza when `xml` is not one well-formed element.
    static XmppStanza fromXml(const QByteArray &xml);

    // Conversions to and from the library's elements; `toStrophe` answers an element the
    // caller releases. An element nested deeper than MaxDepth converts to a null stanza, with a
    // log line.
    static XmppStanza fromStrophe(_xmpp_stanza_t *stanza);
    _xmpp_stanza_t *toStrophe(_xmpp_ctx_t *ctx) const;

    bool operator==(const XmppStanza &other) const = default;

private:
    QString m_name;
    std::vector<std::pair<QString, QString>> m_attributes;
    QString m_text;
    std::vector<XmppStanza> m_children;
};

// XMPP addresses: "node@domain/resource".
namespace Jid {
QString bare(const QString &jid);
QString node(const QString &jid);
QString domain(const QString &jid);
QString resource(const QString &jid);
QString make(const QString &node, const QString &domain, const QString &resource = {});
// The address as XMPP compares addresses: its local part and domain case-folded and
// normalised (nodeprep, nameprep), its resource normalised. A server answers from this form,
// whatever case it was asked in.
QString prepared(const QString &jid);
// Whether two addresses name the same account or service (their bare forms compare alike).
bool sameBare(const QString &a, const QString &b);
// A member's user name as the local part of an address: no separators, spaces or markup.
bool isPlainNode(const QString &node);
} // namespace Jid
