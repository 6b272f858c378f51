#pragma once

#include "platform/messaging/Message.h"

#include <QImage>
#include <QMetaType>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// One message row of a chat: the message, its first body and what the cells and bubbles show
// of them. Built off the UI thread (no widgets); once on the main thread only main-thread code
// changes it. Pictures are read from their files on first use, so a long history does not
// decode every thumbnail up front.
class MessageModel {
public:
    // The kind of the first body (BodyKind as a number); file and command keep their codes.
    int type = 0;
    bool isSender = false;
    bool isRead = false;
    int messageType = 0; // ChatType as a number
    QUrl headImageURL;
    QString nickName;
    QString username;
    QString content;
    QSizeF size;
    QSizeF thumbnailSize;
    QUrl imageRemoteURL;
    QString localPath;
    QString remotePath;
    int time = 0; // voice: seconds
    MessageBody chatVoice;
    bool isPlaying = false;
    bool isPlayed = false;
    QString address;
    double latitude = 0;
    double longitude = 0;
    MessageBody messageBody;

    // The message as the service last reported it; status and messageId follow it.
    const Message &message() const { return m_message; }
    // A newer state of the same message (sent, failed, downloaded) without rebuilding the row.
    void setMessage(const Message &message);
    int status() const { return int(m_message.deliveryState); }
    QString messageId() const { return m_message.messageId; }

    // Image and video: the picture at the thumbnail's local path; null when it is not there yet.
    QImage thumbnailImage() const;
    // Own image and video: the thumbnail picture; null for others.
    QImage image() const;
    // A freshly downloaded thumbnail is read again on next use.
    void forgetPictures();

private:
    friend class MessageModelManager;

    Message m_message;
    QString m_thumbnailFile;
    bool m_hasImage = false;
    mutable std::optional<QImage> m_thumbnail;
};

using MessageModelPtr = std::shared_ptr<MessageModel>;
Q_DECLARE_METATYPE(MessageModelPtr)
