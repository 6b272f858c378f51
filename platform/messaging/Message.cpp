/*
 * Builds message bodies of each kind and whole outgoing messages, and converts both to and from
 * JSON objects. Each factory sets only the fields its kind uses and leaves the rest at the struct
 * defaults. toJson leaves out empty strings and zero or invalid values, and fromJson turns missing
 * keys back into those defaults. Message JSON nests one array entry per body and adds ext only
 * when it has entries.
 */
#include "platform/messaging/Message.h"

#include "platform/foundation/Scheduler.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QUuid>

namespace {
// Short keys w and h keep each stored size small.
QJsonObject sizeToJson(const QSize &size)
{
    return QJsonObject{{QStringLiteral("w"), size.width()}, {QStringLiteral("h"), size.height()}};
}

// A missing key or a non-object value reads as 0, so a garbled entry becomes a valid 0x0 size
// rather than the invalid default.
QSize sizeFromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    return QSize(object.value(QStringLiteral("w")).toInt(), object.value(QStringLiteral("h")).toInt());
}

// Any JSON number is cast straight to the enum. A missing key, null or string gives the fallback
// instead.
template<typename E>
E enumFromJson(const QJsonValue &value, E fallback)
{
    return value.isDouble() ? E(value.toInt()) : fallback;
}
} // namespace

MessageBody MessageBody::forText(const QString &text)
{
    MessageBody body;
    body.kind = BodyKind::Text;
    body.text = text;
    return body;
}

// The quality is stored as given; toJson writes it only when it differs from 1.0.
MessageBody MessageBody::forImage(const QString &path, double compressionQuality)
{
    MessageBody body;
    body.kind = BodyKind::Image;
    body.displayName = QStringLiteral("image");
    body.localPath = path;
    body.compressionQuality = compressionQuality;
    return body;
}

MessageBody MessageBody::forVoice(const QString &amrPath, int durationSeconds)
{
    MessageBody body;
    body.kind = BodyKind::Voice;
    body.displayName = QStringLiteral("audio");
    body.localPath = amrPath;
    body.duration = durationSeconds;
    return body;
}

MessageBody MessageBody::forVideo(const QString &mp4Path, const QString &thumbnailPath)
{
    MessageBody body;
    body.kind = BodyKind::Video;
    body.displayName = QStringLiteral("video.mp4");
    body.localPath = mp4Path;
    body.thumbnailLocalPath = thumbnailPath;
    return body;
}

// The display name is the last path component, e.g. "/tmp/report.pdf" gives "report.pdf"; a path
// ending in a slash gives an empty name.
MessageBody MessageBody::forFile(const QString &path)
{
    MessageBody body;
    body.kind = BodyKind::File;
    body.displayName = QFileInfo(path).fileName();
    body.localPath = path;
    return body;
}

MessageBody MessageBody::forLocation(double latitude, double longitude, const QString &address)
{
    MessageBody body;
    body.kind = BodyKind::Location;
    body.latitude = latitude;
    body.longitude = longitude;
    body.address = address;
    return body;
}

// Commands reuse the text field for the action, so toJson and fromJson need no extra key.
MessageBody MessageBody::forCommand(const QString &action)
{
    MessageBody body;
    body.kind = BodyKind::Command;
    body.text = action;
    return body;
}

// These four kinds name a file to transfer; Text, Location, Command and None bodies do not.
bool MessageBody::hasAttachment() const
{
    return kind == BodyKind::Image || kind == BodyKind::Video || kind == BodyKind::Voice || kind == BodyKind::File;
}

QJsonObject MessageBody::toJson() const
{
    // kind is always written, even for None, so every body object has at least kind, state and
    // thumbnailState.
    QJsonObject json{{QStringLiteral("kind"), int(kind)}};
    // Empty strings are skipped; fromJson's toString gives an empty string for a missing key, so
    // an empty value and an absent one read back the same.
    auto put = [&json](const char *key, const QString &value) {
        if (!value.isEmpty())
            json.insert(QLatin1String(key), value);
    };
    put("text", text);
    put("displayName", displayName);
    put("localPath", localPath);
    put("remotePath", remotePath);
    put("thumbnailLocalPath", thumbnailLocalPath);
    put("thumbnailRemotePath", thumbnailRemotePath);
    put("portableRemotePath", portableRemotePath);
    put("address", address);
    // A default QSize is invalid (-1 by -1) and is left out; fromJson then keeps the default.
    if (size.isValid())
        json.insert(QStringLiteral("size"), sizeToJson(size));
    if (thumbnailSize.isValid())
        json.insert(QStringLiteral("thumbnailSize"), sizeToJson(thumbnailSize));
    if (duration)
        json.insert(QStringLiteral("duration"), duration);
    if (fileLength)
        json.insert(QStringLiteral("fileLength"), fileLength);
    // Both states are written every time; on read, a missing state becomes NotStarted.
    json.insert(QStringLiteral("state"), int(state));
    json.insert(QStringLiteral("thumbnailState"), int(thumbnailState));
    if (compressionQuality != 1.0)
        json.insert(QStringLiteral("compressionQuality"), compressionQuality);
    // Coordinates are written only for Location bodies, and then even when they are 0,0, which is
    // a real position.
    if (kind == BodyKind::Location) {
        json.insert(QStringLiteral("latitude"), latitude);
        json.insert(QStringLiteral("longitude"), longitude);
    }
    return json;
}

MessageBody MessageBody::fromJson(const QJsonObject &json)
{
    MessageBody body;
    // An unreadable kind falls back to None, which hasAttachment treats as carrying no file.
    body.kind = enumFromJson(json.value(QStringLiteral("kind")), BodyKind::None);
    body.text = json.value(QStringLiteral("text")).toString();
    body.displayName = json.value(QStringLiteral("displayName")).toString();
    body.localPath = json.value(QStringLiteral("localPath")).toString();
    body.remotePath = json.value(QStringLiteral("remotePath")).toString();
    body.thumbnailLocalPath = json.value(QStringLiteral("thumbnailLocalPath")).toString();
    body.thumbnailRemotePath = json.value(QStringLiteral("thumbnailRemotePath")).toString();
    body.portableRemotePath = json.value(QStringLiteral("portableRemotePath")).toString();
    body.address = json.value(QStringLiteral("address")).toString();
    if (json.contains(QStringLiteral("size")))
        body.size = sizeFromJson(json.value(QStringLiteral("size")));
    if (json.contains(QStringLiteral("thumbnailSize")))
        body.thumbnailSize = sizeFromJson(json.value(QStringLiteral("thumbnailSize")));
    body.duration = json.value(QStringLiteral("duration")).toInt();
    // toInteger keeps the full 64-bit length, which toInt would lose for files past 2 GiB.
    body.fileLength = json.value(QStringLiteral("fileLength")).toInteger();
    body.state = enumFromJson(json.value(QStringLiteral("state")), DownloadState::NotStarted);
    body.thumbnailState = enumFromJson(json.value(QStringLiteral("thumbnailState")), DownloadState::NotStarted);
    // A missing quality reads as 1.0, the value toJson leaves out.
    body.compressionQuality = json.value(QStringLiteral("compressionQuality")).toDouble(1.0);
    body.latitude = json.value(QStringLiteral("latitude")).toDouble();
    body.longitude = json.value(QStringLiteral("longitude")).toDouble();
    return body;
}

// The target fills both conversationId and to, which works for a partner as well as a group or
// room id. The message starts read, since it is the sender's own, and from is left empty.
Message Message::make(const QString &to, ChatType chatType, const MessageBody &body, const QVariantMap &ext)
{
    Message message;
    message.messageId = makeId();
    message.conversationId = to;
    message.chatType = chatType;
    message.to = to;
    message.isOutgoing = true;
    message.isRead = true;
    message.timestamp = Scheduler::current()->now();
    message.bodies = {body};
    message.ext = ext;
    return message;
}

QString Message::makeId()
{
    // Id128 gives 32 hex digits with no braces or dashes.
    return QUuid::createUuid().toString(QUuid::Id128);
}

BodyKind Message::kind() const
{
    return bodies.isEmpty() ? BodyKind::None : bodies.first().kind;
}

// Every scalar field is written even at its default; only ext is optional.
QJsonObject Message::toJson() const
{
    QJsonArray bodyArray;
    for (const MessageBody &body : bodies)
        bodyArray.append(body.toJson());
    QJsonObject json{
        {QStringLiteral("id"), messageId},
        {QStringLiteral("conversation"), conversationId},
        {QStringLiteral("chatType"), int(chatType)},
        {QStringLiteral("from"), from},
        {QStringLiteral("to"), to},
        {QStringLiteral("groupSender"), groupSender},
        {QStringLiteral("outgoing"), isOutgoing},
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("read"), isRead},
        {QStringLiteral("readAcked"), isReadAcked},
        {QStringLiteral("encrypted"), requireEncryption},
        {QStringLiteral("delivery"), int(deliveryState)},
        {QStringLiteral("bodies"), bodyArray},
    };
    // An empty ext is left out; fromJson reads a missing ext as an empty map.
    if (!ext.isEmpty())
        json.insert(QStringLiteral("ext"), QJsonObject::fromVariantMap(ext));
    return json;
}

Message Message::fromJson(const QJsonObject &json)
{
    Message message;
    message.messageId = json.value(QStringLiteral("id")).toString();
    message.conversationId = json.value(QStringLiteral("conversation")).toString();
    // A missing or non-numeric chat type falls back to Single, and a missing delivery state falls
    // back to Pending.
    message.chatType = enumFromJson(json.value(QStringLiteral("chatType")), ChatType::Single);
    message.from = json.value(QStringLiteral("from")).toString();
    message.to = json.value(QStringLiteral("to")).toString();
    message.groupSender = json.value(QStringLiteral("groupSender")).toString();
    message.isOutgoing = json.value(QStringLiteral("outgoing")).toBool();
    // toInteger keeps 64-bit millisecond timestamps whole.
    message.timestamp = json.value(QStringLiteral("timestamp")).toInteger();
    message.isRead = json.value(QStringLiteral("read")).toBool();
    message.isReadAcked = json.value(QStringLiteral("readAcked")).toBool();
    message.requireEncryption = json.value(QStringLiteral("encrypted")).toBool();
    message.deliveryState = enumFromJson(json.value(QStringLiteral("delivery")), DeliveryState::Pending);
    const QJsonArray bodyArray = json.value(QStringLiteral("bodies")).toArray();
    // An array entry that is not an object reads as an empty object, giving a body of kind None.
    for (const QJsonValue &value : bodyArray)
        message.bodies.append(MessageBody::fromJson(value.toObject()));
    message.ext = json.value(QStringLiteral("ext")).toObject().toVariantMap();
    return message;
}
