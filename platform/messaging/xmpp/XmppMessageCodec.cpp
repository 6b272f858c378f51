/*
 * Converts the app's Message and CallSignal values to XMPP message stanzas and back, with small
 * helpers for receipts, markers, archive ids, data forms, discovery features and delay stamps.
 * Encoding writes each body as a child of a content element in the message namespace. Beside it go
 * a plain body text and an out-of-band link, so other clients have something to show. Decoding
 * reads that content element back through readBody and refuses the whole message if any child is
 * unknown or out of bounds. A stanza without the content element is read as another client's
 * message: a shared file through sharedFile, else text, whose quick responses become a robot menu
 * in ext that quickResponseValue reads later. Missing ids come from archiveId, using the archive
 * that trustedArchive names, and otherwise from a digest.
 */
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include "platform/text/EmojiCodes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {
// Bounds that decode enforces. Text sizes are counted in QString UTF-16 units. kMaxDuration is 24
// × 3600 = 86400, and kMaxLength is 2^40 = 1099511627776.
constexpr qsizetype kMaxText = 64 * 1024;
constexpr qsizetype kMaxName = 255;
constexpr qsizetype kMaxUrl = 2048;
constexpr qsizetype kMaxExt = 64 * 1024;
constexpr int kMaxEdge = 65535;
constexpr int kMaxDuration = 24 * 3600;
constexpr qint64 kMaxLength = qint64(1) << 40;

// BodyKind::None has no entry, so elementOf returns an empty name for it and kindOf never yields
// it.
struct Kind {
    BodyKind kind;
    const char *element;
};
constexpr Kind kKinds[] = {
    {BodyKind::Text, "text"},       {BodyKind::Image, "image"}, {BodyKind::Video, "video"},
    {BodyKind::Voice, "voice"},     {BodyKind::File, "file"},   {BodyKind::Location, "location"},
    {BodyKind::Command, "command"},
};

QString elementOf(BodyKind kind)
{
    for (const Kind &entry : kKinds) {
        if (entry.kind == kind)
            return QString::fromLatin1(entry.element);
    }
    return {};
}

std::optional<BodyKind> kindOf(const QString &element)
{
    for (const Kind &entry : kKinds) {
        if (element == QLatin1String(entry.element))
            return entry.kind;
    }
    return std::nullopt;
}

// Zero and negative values are left out. readNumber reads an absent attribute back as 0, so an
// unknown value round-trips as 0.
void putNumber(XmppStanza &element, const char *name, qint64 value)
{
    if (value > 0)
        element.setAttribute(QString::fromLatin1(name), QString::number(value));
}

// A whole number in [0, max], 0 when absent; nothing when present but unreadable or out of range.
std::optional<qint64> readNumber(const XmppStanza &element, const char *name, qint64 max)
{
    const QString text = element.attribute(QString::fromLatin1(name));
    if (text.isEmpty())
        return 0;
    bool ok = false;
    // With max 65535, "1920" gives 1920, while "-3", "70000" and "1e3" give nothing. One bad
    // attribute therefore makes readBody refuse the whole body.
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0 || value > max)
        return std::nullopt;
    return value;
}

std::optional<double> readCoordinate(const XmppStanza &element, const char *name, double limit)
{
    bool ok = false;
    const double value = element.attribute(QString::fromLatin1(name)).toDouble(&ok);
    if (!ok || !qIsFinite(value) || value < -limit || value > limit)
        return std::nullopt;
    return value;
}

// An http(s) link without user information, or the empty text; nothing when malformed.
std::optional<QString> checkedUrl(const QString &text)
{
    // Empty is not an error here, because optional attributes such as thumbnail read as empty
    // text. Callers that need a link test isEmpty themselves.
    if (text.isEmpty())
        return QString();
    if (text.size() > kMaxUrl)
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    // The caller's text is returned unchanged rather than QUrl's normalized form, so what is
    // stored is exactly what was sent.
    return text;
}

std::optional<QString> readUrl(const XmppStanza &element, const char *name)
{
    return checkedUrl(element.attribute(QString::fromLatin1(name)));
}

// What another client's shared file is, told by its name: pictures and Ogg voice notes the
// chat shows as such, anything else as a file.
BodyKind sharedKind(const QString &name)
{
    static const QStringList pictures = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                         QStringLiteral("gif"), QStringLiteral("bmp")};
    static const QStringList voices = {QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus")};
    // The extension is taken before the dot test because section(-1) of a name without dots is the
    // whole name. The test at the next line keeps a file named just "ogg" from being read as a
    // voice note. "Photo.JPG" gives "jpg" and so Image, and "notes.txt" gives File.
    const QString extension = name.section(QLatin1Char('.'), -1).toLower();
    if (!name.contains(QLatin1Char('.')))
        return BodyKind::File;
    if (pictures.contains(extension))
        return BodyKind::Image;
    return voices.contains(extension) ? BodyKind::Voice : BodyKind::File;
}

// A file another client shared: a body that is its out-of-band link (or no body beside the
// link), or a body that is only a link, to a place the client fetches files from.
std::optional<MessageBody> sharedFile(const XmppStanza &stanza, const MessageOrigin &origin)
{
    // A default MessageOrigin has no predicate, and this test returns nothing before the empty
    // function would be called.
    if (!origin.isFetchable)
        return std::nullopt;
    const QString text = stanza.child(QStringLiteral("body")).text().trimmed();
    QString link = stanza.child(QStringLiteral("x"), XmppNs::Oob).child(QStringLiteral("url")).text().trimmed();
    // Without the out-of-band mark, only a link to a named file is taken for one.
    const bool marked = !link.isEmpty() && (text.isEmpty() || text == link);
    if (!marked) {
        static const QRegularExpression space(QStringLiteral("\\s"));
        if (text.isEmpty() || text.contains(space) || !QUrl(text).fileName().contains(QLatin1Char('.')))
            return std::nullopt;
        link = text;
    }
    const std::optional<QString> url = checkedUrl(link);
    // Any failure here lets decode fall back to reading the body as text.
    if (!url || url->isEmpty() || !origin.isFetchable(QUrl(*url, QUrl::StrictMode)))
        return std::nullopt;
    static const QRegularExpression controls(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    MessageBody body;
    // Control characters are stripped and the name is cut to kMaxName before sharedKind runs, so
    // the kind is judged on the cleaned name.
    body.displayName = QUrl(*url).fileName().remove(controls).left(kMaxName);
    body.kind = sharedKind(body.displayName);
    body.remotePath = *url;
    // A picture without a thumbnail of its own: the picture stands in for it.
    if (body.kind == BodyKind::Image)
        body.thumbnailRemotePath = *url;
    // The placeholder name is set after sharedKind, so an empty name is still classed as File.
    if (body.displayName.isEmpty())
        body.displayName = QStringLiteral("file");
    return body;
}

// The id of a message whose sender gave it none: the one the trusted archive gave it, else a
// digest of sender, time and body (two copies of it are then one message only where they came
// at the same time, so an archive's id is preferred).
QString fallbackId(const XmppStanza &stanza, const MessageOrigin &origin)
{
    if (const QString archived = XmppMessageCodec::archiveId(stanza, origin.archive); !archived.isEmpty())
        return archived;
    const qint64 stamped = XmppMessageCodec::delayStamp(stanza);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // Newline separators keep fields apart. Without them, sender "a" at time 123 and sender "a1"
    // at time 23 would hash the same bytes.
    digest.addData(origin.sender.toUtf8() + '\n');
    // The stanza's own delay stamp is preferred to origin.time, which is when this copy arrived.
    // Copies carrying the same stamp then hash alike.
    digest.addData(QByteArray::number(stamped > 0 ? stamped : origin.time) + '\n');
    digest.addData(stanza.child(QStringLiteral("body")).text().toUtf8() + '\n');
    // The serialized content element is included, so messages with equal body text but different
    // content get different ids.
    digest.addData(stanza.child(QStringLiteral("content"), XmppNs::Message).toXml());
    // The result is 40 hex digits, the first 160 bits of the SHA-256, and it always passes
    // isSafeId.
    return QString::fromLatin1(digest.result().toHex().left(40));
}

// Returns nothing for an element name outside kKinds or any value out of bounds. decode then
// refuses the whole message.
std::optional<MessageBody> readBody(const XmppStanza &element)
{
    const std::optional<BodyKind> kind = kindOf(element.name());
    if (!kind)
        return std::nullopt;
    MessageBody body;
    body.kind = *kind;
    switch (*kind) {
    case BodyKind::Text:
        if (element.text().size() > kMaxText)
            return std::nullopt;
        body.text = element.text();
        return body;
    case BodyKind::Command:
        body.text = element.attribute(QStringLiteral("action"));
        // An empty action is refused, so a decoded command always names one.
        if (body.text.isEmpty() || body.text.size() > kMaxName)
            return std::nullopt;
        return body;
    case BodyKind::Location: {
        const auto latitude = readCoordinate(element, "latitude", 90);
        const auto longitude = readCoordinate(element, "longitude", 180);
        // The address may be up to kMaxName × 4 = 1020 characters.
        if (!latitude || !longitude || element.text().size() > kMaxName * 4)
            return std::nullopt;
        body.latitude = *latitude;
        body.longitude = *longitude;
        body.address = element.text();
        return body;
    }
    default:
        break;
    }
    // Attachment kinds: every numeric attribute is parsed and checked for every kind, even those
    // the kind ignores, so a file with a bad width is refused. Only url is required.
    const auto url = readUrl(element, "url");
    const auto thumbnail = readUrl(element, "thumbnail");
    const auto width = readNumber(element, "width", kMaxEdge);
    const auto height = readNumber(element, "height", kMaxEdge);
    const auto thumbnailWidth = readNumber(element, "thumbnail-width", kMaxEdge);
    const auto thumbnailHeight = readNumber(element, "thumbnail-height", kMaxEdge);
    const auto duration = readNumber(element, "duration", kMaxDuration);
    const auto length = readNumber(element, "length", kMaxLength);
    const QString name = element.attribute(QStringLiteral("name"));
    if (!url || url->isEmpty() || !thumbnail || !width || !height || !thumbnailWidth || !thumbnailHeight || !duration ||
        !length || name.size() > kMaxName)
        return std::nullopt;
    body.remotePath = *url;
    body.displayName = name;
    body.fileLength = *length;
    // Duration is kept only for voice and video. A size is kept only when both edges are positive,
    // so "width=100" alone gives none.
    if (*kind == BodyKind::Voice || *kind == BodyKind::Video)
        body.duration = int(*duration);
    if (*kind == BodyKind::Image || *kind == BodyKind::Video) {
        body.thumbnailRemotePath = *thumbnail;
        if (*width > 0 && *height > 0)
            body.size = QSize(int(*width), int(*height));
        if (*thumbnailWidth > 0 && *thumbnailHeight > 0)
            body.thumbnailSize = QSize(int(*thumbnailWidth), int(*thumbnailHeight));
    }
    return body;
}

XmppStanza writeBody(const MessageBody &body)
{
    // Mirror of readBody. Anything written here must stay within readBody's bounds, or decode on
    // the receiving side refuses the whole message.
    XmppStanza element(elementOf(body.kind));
    switch (body.kind) {
    case BodyKind::Text:
        element.setText(body.text);
        return element;
    case BodyKind::Command:
        element.setAttribute(QStringLiteral("action"), body.text);
        return element;
    case BodyKind::Location:
        // Ten significant digits, so 48.137154 is written unchanged and readCoordinate reads it
        // back as is.
        element.setAttribute(QStringLiteral("latitude"), QString::number(body.latitude, 'g', 10));
        element.setAttribute(QStringLiteral("longitude"), QString::number(body.longitude, 'g', 10));
        element.setText(body.address);
        return element;
    default:
        break;
    }
    element.setAttribute(QStringLiteral("url"), body.remotePath);
    if (!body.displayName.isEmpty())
        element.setAttribute(QStringLiteral("name"), body.displayName);
    putNumber(element, "length", body.fileLength);
    if (body.kind == BodyKind::Voice || body.kind == BodyKind::Video)
        putNumber(element, "duration", body.duration);
    if (body.kind == BodyKind::Image || body.kind == BodyKind::Video) {
        if (!body.thumbnailRemotePath.isEmpty())
            element.setAttribute(QStringLiteral("thumbnail"), body.thumbnailRemotePath);
        putNumber(element, "width", body.size.width());
        putNumber(element, "height", body.size.height());
        putNumber(element, "thumbnail-width", body.thumbnailSize.width());
        putNumber(element, "thumbnail-height", body.thumbnailSize.height());
    }
    return element;
}

// The link of an attachment other clients get: a voice note's Ogg Opus copy where it has one.
QString sharedLink(const MessageBody &body)
{
    // Only a voice note with a portableRemotePath uses it. Every other case uses remotePath.
    return body.kind == BodyKind::Voice && !body.portableRemotePath.isEmpty() ? body.portableRemotePath
                                                                              : body.remotePath;
}

// What other XMPP clients show.
QString plainText(const Message &message)
{
    // Text bodies pass through EmojiCodes::toFaces, and commands and None add nothing. Any other
    // kind adds its shared link. Parts are joined by newlines.
    QStringList parts;
    for (const MessageBody &body : message.bodies) {
        switch (body.kind) {
        case BodyKind::Text:
            parts.append(EmojiCodes::toFaces(body.text));
            break;
        case BodyKind::Location:
            // trimmed() drops the leading space of an empty address. Latitude 48.1 and longitude
            // 11.5 then give "geo:48.1,11.5".
            parts.append(QStringLiteral("%1 geo:%2,%3")
                             .arg(body.address, QString::number(body.latitude, 'g', 10),
                                  QString::number(body.longitude, 'g', 10))
                             .trimmed());
            break;
        case BodyKind::Command:
        case BodyKind::None:
            break;
        default:
            parts.append(sharedLink(body));
            break;
        }
    }
    return parts.join(QLatin1Char('\n'));
}

// Keys of the menu map that quickResponses builds and quickResponseValue reads. Both must use the
// same ones.
const QString kRobotMark = QStringLiteral("em_robot_message");
const QString kMenuType = QStringLiteral("msgtype");
const QString kChoice = QStringLiteral("choice");
const QString kLines = QStringLiteral("list");
const QString kValues = QStringLiteral("values");
const QString kCut = QStringLiteral("cut");
// More lines than any menu shows.
constexpr qsizetype kMaxResponses = 32;

// A bot's quick responses as the robot menu the chat shows: `title`, then a line for each
// response (its label, else its value, on one line), its value kept beside it. A response
// without a value, or repeating an earlier one's value or line, is left out; none left, no menu.
// Responses past the bound are marked as cut, for the menu to say so.
QVariantMap quickResponses(const XmppStanza &stanza, const QString &title)
{
    QStringList lines;
    QStringList values;
    bool cut = false;
    for (const XmppStanza &response : stanza.childrenNamed(QStringLiteral("response"), XmppNs::QuickResponse)) {
        // cut is set as soon as another response element follows 32 accepted lines, whether or not
        // that one would be accepted. Forty distinct responses give 32 lines and cut.
        if (lines.size() == kMaxResponses) {
            cut = true;
            break;
        }
        const QString value = response.attribute(QStringLiteral("value"));
        const QString label = response.attribute(QStringLiteral("label")).simplified();
        // The line is simplified for display, but the value is kept raw because it is what gets
        // sent back.
        const QString line = label.isEmpty() ? value.simplified() : label;
        // Duplicates of a value or of a line are both skipped, so quickResponseValue's
        // indexOf(line) maps each line to exactly one value.
        if (value.trimmed().isEmpty() || value.size() > kMaxName || line.size() > kMaxName || values.contains(value) ||
            lines.contains(line))
            continue;
        lines.append(line);
        values.append(value);
    }
    if (lines.isEmpty())
        return {};
    QVariantMap choice{{QStringLiteral("title"), title}, {kLines, lines}, {kValues, values}};
    if (cut)
        choice.insert(kCut, true);
    // The result has the shape {kRobotMark: true, kMenuType: {kChoice: {title, kLines, kValues,
    // kCut when set}}}.
    return {{kRobotMark, true}, {kMenuType, QVariantMap{{kChoice, choice}}}};
}

XmppStanza hint(const char *name)
{
    return XmppStanza(QString::fromLatin1(name), XmppNs::Hints);
}

XmppStanza chatMessage(const QString &to)
{
    // Each receipt, marker and call signal gets a fresh id from Message::makeId.
    XmppStanza stanza(QStringLiteral("message"));
    stanza.setAttribute(QStringLiteral("to"), to)
        .setAttribute(QStringLiteral("type"), QStringLiteral("chat"))
        .setAttribute(QStringLiteral("id"), Message::makeId());
    return stanza;
}
} // namespace

bool XmppMessageCodec::isSafeId(const QString &id)
{
    // "abc-123" passes. The empty text fails, as do "a b", a 129-character id and any non-ASCII
    // character.
    static const QRegularExpression safe(QStringLiteral("^[\\x21-\\x7e]{1,128}$"));
    return safe.match(id).hasMatch();
}

QString XmppMessageCodec::archiveId(const XmppStanza &stanza, const QString &archive)
{
    // An empty archive trusts no archive, so no stanza-id is taken.
    if (archive.isEmpty())
        return {};
    for (const XmppStanza &stamp : stanza.childrenNamed(QStringLiteral("stanza-id"), XmppNs::StanzaId)) {
        const QString id = stamp.attribute(QStringLiteral("id"));
        // The first stanza-id passing both tests wins; the by address is compared bare and
        // case-insensitively.
        if (isSafeId(id) && Jid::bare(stamp.attribute(QStringLiteral("by"))).compare(archive, Qt::CaseInsensitive) == 0)
            return id;
    }
    return {};
}

QString XmppMessageCodec::trustedArchive(const XmppStanza &stanza, const QString &account, bool accountStamps)
{
    // A groupchat message trusts the room's bare from address. Any other message trusts the
    // account only when accountStamps is set.
    if (stanza.type() == QLatin1String("groupchat"))
        return Jid::bare(stanza.from());
    return accountStamps ? account : QString();
}

void XmppMessageCodec::keepArchiveId(XmppStanza &message, const QString &archive, const QString &resultId)
{
    // Every existing stanza-id goes first, so archiveId can only find the one added here. If
    // resultId fails isSafeId, none is left and decode falls back to the digest id.
    message.removeChildren(QStringLiteral("stanza-id"), XmppNs::StanzaId);
    if (isSafeId(resultId)) {
        message.addChild(XmppStanza(QStringLiteral("stanza-id"), XmppNs::StanzaId))
            .setAttribute(QStringLiteral("by"), archive)
            .setAttribute(QStringLiteral("id"), resultId);
    }
}

XmppStanza XmppMessageCodec::encode(const Message &message, const QString &to, const QString &type,
                                    const QString &plainBody)
{
    XmppStanza stanza(QStringLiteral("message"));
    stanza.setAttribute(QStringLiteral("to"), to)
        .setAttribute(QStringLiteral("type"), type)
        .setAttribute(QStringLiteral("id"), message.messageId);
    // plainBody replaces the generated text only when it is non-empty.
    const QString text = plainBody.isEmpty() ? plainText(message) : plainBody;
    if (!text.isEmpty())
        stanza.addTextChild(QStringLiteral("body"), text);
    // The content element is always added. A message with no bodies, or only None bodies,
    // therefore encodes but does not decode, because decode refuses empty content.
    XmppStanza &content = stanza.addChild(XmppStanza(QStringLiteral("content"), XmppNs::Message));
    if (message.timestamp > 0)
        content.setAttribute(QStringLiteral("time"), QString::number(message.timestamp));
    QString link;
    for (const MessageBody &body : message.bodies) {
        if (body.kind == BodyKind::None)
            continue;
        content.addChild(writeBody(body));
        // Only the first attachment's link becomes the out-of-band url.
        if (link.isEmpty() && body.hasAttachment())
            link = sharedLink(body);
    }
    if (!message.ext.isEmpty()) {
        // decode refuses this ext if it exceeds kMaxExt or is not a JSON object.
        content.addTextChild(
            QStringLiteral("ext"),
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(message.ext)).toJson(QJsonDocument::Compact)));
    }
    if (!link.isEmpty())
        stanza.addChild(XmppStanza(QStringLiteral("x"), XmppNs::Oob)).addTextChild(QStringLiteral("url"), link);
    if (message.kind() == BodyKind::Command) {
        // Commands are signals of the moment: neither archived nor kept for later.
        stanza.addChild(hint("no-store"));
    } else if (type == QLatin1String("chat")) {
        stanza.addChild(XmppStanza(QStringLiteral("request"), XmppNs::Receipts));
        stanza.addChild(XmppStanza(QStringLiteral("markable"), XmppNs::Markers));
    }
    // A room may give the copy it reflects an id of its own; a one-to-one message keeps its id
    // end to end, and the server archives every element of it twice.
    if (type == QLatin1String("groupchat")) {
        // The origin-id repeats messageId, so the sender's id survives a room that restamps its
        // copy.
        stanza.addChild(XmppStanza(QStringLiteral("origin-id"), XmppNs::StanzaId))
            .setAttribute(QStringLiteral("id"), message.messageId);
    }
    return stanza;
}

XmppStanza XmppMessageCodec::encodeResend(const Message &message, const QString &device)
{
    // Going through encode as "chat" means the resend carries a receipt request and a markable
    // element unless the message is a command.
    XmppStanza stanza = encode(message, device, QStringLiteral("chat"));
    stanza.addChild(XmppStanza(QStringLiteral("private"), XmppNs::Carbons));
    stanza.addChild(hint("no-copy"));
    stanza.addChild(hint("no-store"));
    // isoTime writes UTC, and delayStamp on the receiving side reads it back to milliseconds.
    if (message.timestamp > 0)
        stanza.addChild(XmppStanza(QStringLiteral("delay"), XmppNs::Delay))
            .setAttribute(QStringLiteral("stamp"), isoTime(message.timestamp));
    return stanza;
}

std::optional<Message> XmppMessageCodec::decode(const XmppStanza &stanza, const MessageOrigin &origin)
{
    // An id nobody could store safely is refused; no id at all is not.
    if (stanza.name() != QLatin1String("message") || (!stanza.id().isEmpty() && !hasOwnId(stanza)))
        return std::nullopt;
    Message message;
    // Only an id passing isSafeId is used as is. An absent id falls back to fallbackId.
    message.messageId = hasOwnId(stanza) ? stanza.id() : fallbackId(stanza, origin);
    const XmppStanza &content = stanza.child(QStringLiteral("content"), XmppNs::Message);
    if (content.isNull()) {
        // Another XMPP client: a file it shared, or its text.
        if (const std::optional<MessageBody> file = sharedFile(stanza, origin)) {
            message.bodies = {*file};
            return message;
        }
        const QString body = stanza.child(QStringLiteral("body")).text();
        // A message with no readable file and no body text is refused.
        if (body.isEmpty() || body.size() > kMaxText)
            return std::nullopt;
        message.bodies = {MessageBody::forText(body)};
        // The body doubles as the menu title. ext becomes an empty map when no response is usable.
        message.ext = quickResponses(stanza, body);
        return message;
    }
    for (const XmppStanza &element : content.children()) {
        // When several ext elements appear, the last one replaces earlier ones.
        if (element.name() == QLatin1String("ext")) {
            if (element.text().size() > kMaxExt)
                return std::nullopt;
            const QJsonDocument ext = QJsonDocument::fromJson(element.text().toUtf8());
            if (!ext.isObject())
                return std::nullopt;
            message.ext = ext.object().toVariantMap();
            continue;
        }
        // Every other child must be a readable body. One bad child refuses the whole message.
        const std::optional<MessageBody> body = readBody(element);
        if (!body)
            return std::nullopt;
        message.bodies.append(*body);
    }
    if (message.bodies.isEmpty())
        return std::nullopt;
    // A command travels alone.
    if (message.bodies.size() > 1 &&
        std::any_of(message.bodies.cbegin(), message.bodies.cend(),
                    [](const MessageBody &body) { return body.kind == BodyKind::Command; }))
        return std::nullopt;
    bool ok = false;
    // An unreadable or non-positive time leaves timestamp as Message sets it.
    const qint64 time = content.attribute(QStringLiteral("time")).toLongLong(&ok);
    if (ok && time > 0)
        message.timestamp = time;
    return message;
}

std::optional<QString> XmppMessageCodec::quickResponseValue(const Message &menu, const QString &line)
{
    // Missing keys convert to empty maps and lists, so a non-menu message gives index -1.
    const QVariantMap choice = menu.ext.value(kMenuType).toMap().value(kChoice).toMap();
    const QStringList lines = choice.value(kLines).toStringList();
    const QStringList values = choice.value(kValues).toStringList();
    const qsizetype index = lines.indexOf(line);
    // Unequal list lengths are refused so values.at(index) stays in range.
    if (!menu.ext.contains(kRobotMark) || index < 0 || lines.size() != values.size())
        return std::nullopt;
    return values.at(index);
}

XmppStanza XmppMessageCodec::receipt(const QString &to, const QString &messageId)
{
    XmppStanza stanza = chatMessage(to);
    stanza.addChild(XmppStanza(QStringLiteral("received"), XmppNs::Receipts))
        .setAttribute(QStringLiteral("id"), messageId);
    // Kept for a sender who is away, so it stops sending again when it is back.
    stanza.addChild(hint("store"));
    return stanza;
}

XmppStanza XmppMessageCodec::displayedMarker(const QString &to, const QString &messageId)
{
    XmppStanza stanza = chatMessage(to);
    stanza.addChild(XmppStanza(QStringLiteral("displayed"), XmppNs::Markers))
        .setAttribute(QStringLiteral("id"), messageId);
    // Stored like the receipt, for a sender who is away.
    stanza.addChild(hint("store"));
    return stanza;
}

namespace {
// Order must match CallSignal::Action. encodeCall indexes this array by int(action), and
// decodeCall turns a position back into an Action.
const char *const kCallActions[] = {"propose", "ringing", "proceed", "accept", "reject", "retract", "finish"};
// The conditions of a Jingle <reason/>.
const QStringList kReasons = {
    QStringLiteral("alternative-session"), QStringLiteral("busy"), QStringLiteral("cancel"),
    QStringLiteral("connectivity-error"), QStringLiteral("decline"), QStringLiteral("expired"),
    QStringLiteral("failed-application"), QStringLiteral("failed-transport"), QStringLiteral("general-error"),
    QStringLiteral("gone"), QStringLiteral("incompatible-parameters"), QStringLiteral("media-error"),
    QStringLiteral("security-error"), QStringLiteral("success"), QStringLiteral("timeout"),
    QStringLiteral("unsupported-applications"), QStringLiteral("unsupported-transports")};
} // namespace

XmppStanza XmppMessageCodec::jingleReason(const QString &condition)
{
    XmppStanza reason(QStringLiteral("reason"), XmppNs::Jingle);
    // An empty or unknown condition becomes "general-error".
    reason.addChild(XmppStanza(kReasons.contains(condition) ? condition : QStringLiteral("general-error")));
    return reason;
}

QString XmppMessageCodec::jingleReasonOf(const XmppStanza &parent)
{
    // The first child naming a known condition wins, and unknown names are skipped.
    for (const XmppStanza &child : parent.child(QStringLiteral("reason"), XmppNs::Jingle).children()) {
        if (kReasons.contains(child.name()))
            return child.name();
    }
    return {};
}

XmppStanza XmppMessageCodec::encodeCall(const QString &to, const CallSignal &signal)
{
    XmppStanza stanza = chatMessage(to);
    XmppStanza &action =
        stanza.addChild(XmppStanza(QString::fromLatin1(kCallActions[int(signal.action)]), XmppNs::CallInvite));
    action.setAttribute(QStringLiteral("id"), signal.sessionId);
    if (signal.action == CallSignal::Action::Propose) {
        // A proposal always offers audio, and video adds a second description. decodeCall refuses
        // a proposal without audio.
        action.addChild(XmppStanza(QStringLiteral("description"), XmppNs::JingleRtp))
            .setAttribute(QStringLiteral("media"), QStringLiteral("audio"));
        if (signal.type == CallType::Video)
            action.addChild(XmppStanza(QStringLiteral("description"), XmppNs::JingleRtp))
                .setAttribute(QStringLiteral("media"), QStringLiteral("video"));
    }
    if (!signal.reason.isEmpty())
        action.addChild(jingleReason(signal.reason));
    // Every device of the partner and the archive learn the call's course.
    stanza.addChild(hint("store"));
    return stanza;
}

std::optional<CallSignal> XmppMessageCodec::decodeCall(const XmppStanza &stanza)
{
    const XmppStanza &action = stanza.childIn(XmppNs::CallInvite);
    if (action.isNull())
        return std::nullopt;
    CallSignal signal;
    const auto known = std::find_if(std::begin(kCallActions), std::end(kCallActions),
                                    [&action](const char *name) { return action.name() == QLatin1String(name); });
    if (known == std::end(kCallActions))
        return std::nullopt;
    // The element's position in kCallActions becomes the Action, following the order shared with
    // encodeCall.
    signal.action = CallSignal::Action(known - std::begin(kCallActions));
    signal.sessionId = action.attribute(QStringLiteral("id"));
    if (!isSafeId(signal.sessionId))
        return std::nullopt;
    if (signal.action == CallSignal::Action::Propose) {
        bool audio = false;
        bool video = false;
        for (const XmppStanza &description : action.childrenNamed(QStringLiteral("description"), XmppNs::JingleRtp)) {
            const QString media = description.attribute(QStringLiteral("media"));
            // Descriptions may come in any order, and unknown media values are ignored.
            audio = audio || media == QLatin1String("audio");
            video = video || media == QLatin1String("video");
        }
        // A call always has a voice; a proposal of anything else is not a call.
        if (!audio)
            return std::nullopt;
        signal.type = video ? CallType::Video : CallType::Voice;
    }
    // The reason is read for every action and is empty when there is none.
    signal.reason = jingleReasonOf(action);
    return signal;
}

bool XmppMessageCodec::hasFeature(const XmppStanza &query, const QString &feature)
{
    // var is compared exactly and case-sensitively.
    const std::vector<XmppStanza> features = query.childrenNamed(QStringLiteral("feature"));
    return std::any_of(features.cbegin(), features.cend(),
                       [&feature](const XmppStanza &item) { return item.attribute(QStringLiteral("var")) == feature; });
}

QString XmppMessageCodec::formValue(const XmppStanza &parent, const QString &formType, const QString &var)
{
    // Within a form, the last FORM_TYPE field decides the type and the last field named var gives
    // the value. The first form of the right type returns, with an empty value if it lacks var.
    for (const XmppStanza &form : parent.childrenNamed(QStringLiteral("x"), XmppNs::DataForm)) {
        bool ofType = false;
        QString value;
        for (const XmppStanza &field : form.childrenNamed(QStringLiteral("field"))) {
            const QString name = field.attribute(QStringLiteral("var"));
            if (name == QLatin1String("FORM_TYPE"))
                ofType = field.child(QStringLiteral("value")).text() == formType;
            else if (name == var)
                value = field.child(QStringLiteral("value")).text();
        }
        if (ofType)
            return value;
    }
    return {};
}

qint64 XmppMessageCodec::delayStamp(const XmppStanza &stanza)
{
    const QString stamp = stanza.child(QStringLiteral("delay"), XmppNs::Delay).attribute(QStringLiteral("stamp"));
    if (stamp.isEmpty())
        return 0;
    const QDateTime time = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    // An unreadable stamp gives 0, which fallbackId treats as no stamp.
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

QString XmppMessageCodec::isoTime(qint64 msSinceEpoch)
{
    // Always written in UTC, whatever the local time zone.
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}
