#pragma once

#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <QVariantMap>

enum class ChatType : int { Single = 0, Group = 1, Chatroom = 2 };
enum class DeliveryState : int { Pending = 0, Delivering = 1, Delivered = 2, Failed = 3 };
enum class DownloadState : int { Downloading = 0, Succeeded = 1, Failed = 2, NotStarted = 3 };
enum class BodyKind : int { None = 0, Text = 1, Image = 2, Video = 3, Location = 4, Voice = 5, File = 6, Command = 7 };

// One body of a message. Attachment bodies name a local file; the service uploads it on send,
// makes the image thumbnail itself, and fills the remote side.
struct MessageBody {
    BodyKind kind = BodyKind::None;
    QString text; // Text; Command: the action
    QString displayName; // "image", "audio", "video.mp4", a file's name
    QString localPath;
    QString remotePath;
    QString thumbnailLocalPath;
    QString thumbnailRemotePath;
    // Voice: the note as Ogg Opus, the link clients that play no AMR get.
    QString portableRemotePath;
    QSize size; // Image, Video
    QSize thumbnailSize;
    int duration = 0; // seconds; Voice, Video
    qint64 fileLength = 0;
    DownloadState state = DownloadState::NotStarted; // the attachment
    DownloadState thumbnailState = DownloadState::NotStarted; // Image, Video
    double compressionQuality = 1.0; // outgoing Image
    double latitude = 0;
    double longitude = 0;
    QString address;

    static MessageBody forText(const QString &text);
    static MessageBody forImage(const QString &path, double compressionQuality = 0.6);
    static MessageBody forVoice(const QString &amrPath, int durationSeconds);
    // `thumbnailPath` may be empty: the service then uses a plain placeholder picture.
    static MessageBody forVideo(const QString &mp4Path, const QString &thumbnailPath = {});
    static MessageBody forFile(const QString &path);
    static MessageBody forLocation(double latitude, double longitude, const QString &address);
    static MessageBody forCommand(const QString &action);

    bool hasAttachment() const;

    QJsonObject toJson() const;
    static MessageBody fromJson(const QJsonObject &json);
    bool operator==(const MessageBody &other) const = default;
};

struct Message {
    QString messageId;
    // The partner for one-to-one chats, else the group or room id.
    QString conversationId;
    ChatType chatType = ChatType::Single;
    QString from; // sender; the service fills it for outgoing messages
    QString to;
    // The real sender of a group or chatroom message, own ones included.
    QString groupSender;
    bool isOutgoing = false;
    qint64 timestamp = 0; // ms since 1970
    bool isRead = false;
    bool isReadAcked = false;
    bool requireEncryption = false;
    DeliveryState deliveryState = DeliveryState::Pending;
    QList<MessageBody> bodies;
    QVariantMap ext;

    // An outgoing message to `to` with a fresh id and the current time.
    static Message make(const QString &to, ChatType chatType, const MessageBody &body, const QVariantMap &ext = {});
    static QString makeId();

    // The kind of the first body (the one the chat shows), None without bodies.
    BodyKind kind() const;

    QJsonObject toJson() const;
    static Message fromJson(const QJsonObject &json);
    bool operator==(const Message &other) const = default;
};
