/*
 * Holds an XML element as a plain value tree and converts it to and from libstrophe's stanzas.
 * fromStrophe copies a parsed element iteratively and rejects one nested too deep, while toStrophe
 * builds a new library element recursively. toXml and fromXml go through one process-wide library
 * context, made on first use. Lookups that find nothing answer a shared empty stanza by reference,
 * so reads can be chained without checks. The Jid helpers split and join addresses by character
 * position and compare them after folding case and Unicode form.
 */
#include "platform/messaging/xmpp/XmppStanza.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <strophe.h>

#include <algorithm>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

namespace {
const XmppStanza &nullStanza()
{
    // One shared empty stanza; only const references to it escape, so no caller can change what
    // every failed lookup returns.
    static const XmppStanza empty;
    return empty;
}

bool matches(const XmppStanza &stanza, const QString &name, const QString &xmlns)
{
    // An empty xmlns matches any namespace, so child("x") finds the first <x> whatever its xmlns.
    return stanza.name() == name && (xmlns.isEmpty() || stanza.xmlns() == xmlns);
}

// A library context for parsing and writing outside a connection (tests, logs).
xmpp_ctx_t *standaloneContext()
{
    static const std::unique_ptr<xmpp_ctx_t, void (*)(xmpp_ctx_t *)> ctx(
        [] {
            // The library is initialised once, inside the static's initialiser and before the
            // first context is made; the deleter frees the context at program exit.
            xmpp_initialize();
            return xmpp_ctx_new(nullptr, nullptr);
        }(),
        [](xmpp_ctx_t *c) { xmpp_ctx_free(c); });
    return ctx.get();
}
} // namespace

XmppStanza::XmppStanza(const QString &name, const QString &xmlns)
    : m_name(name)
{
    // The namespace is stored as an ordinary attribute, so xmlns() and attribute("xmlns") read the
    // same value; an empty xmlns adds none.
    if (!xmlns.isEmpty())
        setAttribute(QStringLiteral("xmlns"), xmlns);
}

QString XmppStanza::attribute(const QString &name) const
{
    // A linear search keeps attributes in the order they were set or parsed; the first match wins,
    // and a missing name gives an empty string.
    for (const auto &[key, value] : m_attributes) {
        if (key == name)
            return value;
    }
    return {};
}

bool XmppStanza::hasAttribute(const QString &name) const
{
    return std::any_of(m_attributes.cbegin(), m_attributes.cend(),
                       [&name](const auto &attribute) { return attribute.first == name; });
}

XmppStanza &XmppStanza::setAttribute(const QString &name, const QString &value)
{
    // An existing name is overwritten in place, keeping its position; a new one is appended, so
    // names set through here stay unique.
    for (auto &[key, current] : m_attributes) {
        if (key == name) {
            current = value;
            return *this;
        }
    }
    m_attributes.emplace_back(name, value);
    return *this;
}

XmppStanza &XmppStanza::setText(const QString &text)
{
    m_text = text;
    return *this;
}

const XmppStanza &XmppStanza::child(const QString &name, const QString &xmlns) const
{
    for (const XmppStanza &item : m_children) {
        if (matches(item, name, xmlns))
            return item;
    }
    return nullStanza();
}

XmppStanza *XmppStanza::findChild(const QString &name, const QString &xmlns)
{
    for (XmppStanza &item : m_children) {
        if (matches(item, name, xmlns))
            return &item;
    }
    return nullptr;
}

const XmppStanza &XmppStanza::childIn(const QString &xmlns) const
{
    for (const XmppStanza &item : m_children) {
        if (item.xmlns() == xmlns)
            return item;
    }
    return nullStanza();
}

std::vector<XmppStanza> XmppStanza::childrenNamed(const QString &name, const QString &xmlns) const
{
    std::vector<XmppStanza> found;
    for (const XmppStanza &item : m_children) {
        if (matches(item, name, xmlns))
            found.push_back(item);
    }
    return found;
}

void XmppStanza::removeChildren(const QString &name, const QString &xmlns)
{
    // Removes every matching child, not just the first.
    std::erase_if(m_children, [&](const XmppStanza &item) { return matches(item, name, xmlns); });
}

XmppStanza &XmppStanza::addChild(const XmppStanza &child)
{
    m_children.push_back(child);
    // The reference points into m_children, and the next addChild on this stanza may reallocate
    // the vector and leave it dangling.
    return m_children.back();
}

XmppStanza &XmppStanza::addTextChild(const QString &name, const QString &text)
{
    XmppStanza item(name);
    item.setText(text);
    return addChild(item);
}

// Iterative, with the depth bounded: a peer's stanza may nest as deep as the server's size limit
// allows (tens of thousands of levels), and a recursive walk would overflow the stack.
XmppStanza XmppStanza::fromStrophe(xmpp_stanza_t *stanza)
{
    const auto named = [](xmpp_stanza_t *item) { return xmpp_stanza_is_tag(item) && xmpp_stanza_get_name(item); };
    // A null pointer, a text node or a tag without a name gives a null stanza.
    if (!stanza || !named(stanza))
        return {};
    XmppStanza result;
    // The elements being filled, outermost first, each with the library's child to read next.
    std::vector<std::pair<XmppStanza *, xmpp_stanza_t *>> path;
    const auto enter = [&path](XmppStanza &target, xmpp_stanza_t *source) {
        target.m_name = QString::fromUtf8(xmpp_stanza_get_name(source));
        const int count = xmpp_stanza_get_attribute_count(source);
        if (count > 0) {
            // Two slots per attribute; the loop steps two slots at a time up to filled and skips
            // any pair with a null half.
            std::vector<const char *> pairs(size_t(count) * 2, nullptr);
            const int filled = xmpp_stanza_get_attributes(source, pairs.data(), int(pairs.size()));
            for (int i = 0; i + 1 < filled; i += 2) {
                if (pairs[size_t(i)] && pairs[size_t(i) + 1])
                    target.m_attributes.emplace_back(QString::fromUtf8(pairs[size_t(i)]),
                                                     QString::fromUtf8(pairs[size_t(i) + 1]));
            }
        }
        // Each element is pushed with its first library child, so the loop below resumes each
        // level where it left off.
        path.emplace_back(&target, xmpp_stanza_get_children(source));
    };
    enter(result, stanza);
    while (!path.empty()) {
        auto &[target, next] = path.back();
        // All its children are read, so the loop returns to the parent's entry.
        if (!next) {
            path.pop_back();
            continue;
        }
        // The saved cursor moves on before the child is handled, because enter may grow path and
        // leave the `next` reference dangling.
        xmpp_stanza_t *item = std::exchange(next, xmpp_stanza_get_next(next));
        if (xmpp_stanza_is_text(item)) {
            if (const char *text = xmpp_stanza_get_text_ptr(item))
                target->m_text += QString::fromUtf8(text);
            continue;
        }
        if (!named(item))
            continue;
        // path holds the current element and its ancestors, so a root plus 31 nested levels pass
        // and a 33rd level drops the whole stanza, not just that branch.
        if (path.size() >= size_t(MaxDepth)) {
            qCWarning(lcXmpp) << "dropped a stanza nested deeper than" << MaxDepth << "levels";
            return {};
        }
        // Pointers into the children stay valid: only the innermost element grows.
        enter(target->m_children.emplace_back(), item);
    }
    return result;
}

xmpp_stanza_t *XmppStanza::toStrophe(xmpp_ctx_t *ctx) const
{
    // Recursive, unlike fromStrophe: anything read through fromStrophe is at most MaxDepth deep.
    xmpp_stanza_t *stanza = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(stanza, m_name.toUtf8().constData());
    for (const auto &[key, value] : m_attributes)
        xmpp_stanza_set_attribute(stanza, key.toUtf8().constData(), value.toUtf8().constData());
    // All the text goes into one text node ahead of the children, so "a<b/>c" read earlier is
    // written back as "ac<b/>".
    if (!m_text.isEmpty()) {
        xmpp_stanza_t *text = xmpp_stanza_new(ctx);
        const QByteArray utf8 = m_text.toUtf8();
        xmpp_stanza_set_text_with_size(text, utf8.constData(), size_t(utf8.size()));
        xmpp_stanza_add_child(stanza, text);
        // The parent keeps the child after this function drops its own reference.
        xmpp_stanza_release(text);
    }
    for (const XmppStanza &item : m_children) {
        xmpp_stanza_t *converted = item.toStrophe(ctx);
        xmpp_stanza_add_child(stanza, converted);
        xmpp_stanza_release(converted);
    }
    return stanza;
}

QByteArray XmppStanza::toXml() const
{
    // A null stanza has no name to write, so it gives empty bytes.
    if (isNull())
        return {};
    xmpp_ctx_t *ctx = standaloneContext();
    xmpp_stanza_t *stanza = toStrophe(ctx);
    char *buffer = nullptr;
    size_t length = 0;
    QByteArray xml;
    if (xmpp_stanza_to_text(stanza, &buffer, &length) == XMPP_EOK && buffer) {
        xml = QByteArray(buffer, qsizetype(length));
        // The buffer comes from the library's allocator and is freed through it.
        xmpp_free(ctx, buffer);
    }
    xmpp_stanza_release(stanza);
    return xml;
}

XmppStanza XmppStanza::fromXml(const QByteArray &xml)
{
    if (xml.isEmpty())
        return {};
    xmpp_ctx_t *ctx = standaloneContext();
    // The library reads a C string, so a terminating zero is appended; bytes after an embedded
    // zero are not read.
    const QByteArray terminated = xml + '\0';
    xmpp_stanza_t *stanza = xmpp_stanza_new_from_string(ctx, terminated.constData());
    if (!stanza)
        return {};
    XmppStanza result = fromStrophe(stanza);
    xmpp_stanza_release(stanza);
    return result;
}

namespace Jid {
QString bare(const QString &jid)
{
    // Only the first slash counts: "a@b/c/d" has bare form "a@b" and resource "c/d".
    const qsizetype slash = jid.indexOf(QLatin1Char('/'));
    return slash < 0 ? jid : jid.left(slash);
}

QString node(const QString &jid)
{
    const QString plain = bare(jid);
    const qsizetype at = plain.indexOf(QLatin1Char('@'));
    // The node is taken from the bare form, so an "@" in the resource is not read as one: "b/x@y"
    // has no node and domain "b".
    return at < 0 ? QString() : plain.left(at);
}

QString domain(const QString &jid)
{
    const QString plain = bare(jid);
    const qsizetype at = plain.indexOf(QLatin1Char('@'));
    return at < 0 ? plain : plain.mid(at + 1);
}

QString resource(const QString &jid)
{
    const qsizetype slash = jid.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : jid.mid(slash + 1);
}

bool isPlainNode(const QString &node)
{
    // One to 64 characters, none of them "@", "/", whitespace, a quote, "&", "<", ">" or ":".
    static const QRegularExpression plain(QStringLiteral("^[^@/\\s\"&'<>:]{1,64}$"));
    return plain.match(node).hasMatch();
}

QString make(const QString &node, const QString &domain, const QString &resource)
{
    // An empty node gives a domain-only address, as a service's is.
    QString jid = node.isEmpty() ? domain : node + QLatin1Char('@') + domain;
    if (!resource.isEmpty())
        jid += QLatin1Char('/') + resource;
    return jid;
}

QString prepared(const QString &jid)
{
    // Node and domain are case-folded and NFKC-normalised, while the resource keeps its case:
    // "Ann@Host/Phone" becomes "ann@host/Phone".
    const auto fold = [](const QString &part) { return part.toCaseFolded().normalized(QString::NormalizationForm_KC); };
    return make(fold(node(jid)), fold(domain(jid)), resource(jid).normalized(QString::NormalizationForm_KC));
}

bool sameBare(const QString &a, const QString &b)
{
    // Resources are dropped before the comparison, so two devices of one account compare alike.
    return prepared(bare(a)) == prepared(bare(b));
}
} // namespace Jid
