#pragma once

#include "platform/messaging/Message.h"
#include "platform/messaging/MessagingError.h"

#include <QByteArray>
#include <QString>

// The files of attachment bodies. Names are always made here, never taken from a sender,
// so a received message cannot place a file outside the attachments folder.
class AttachmentFiles {
public:
    // Puts the body's file into `folder` under a new name (an image re-encoded at its
    // compression quality), makes the image or video thumbnail, and fills sizes and states.
    static MessagingStatus prepareOutgoing(MessageBody &body, const QString &folder);
    // Makes the thumbnail of the picture at the body's local path in `folder`, reading no more
    // of a large picture than the thumbnail needs, and fills its path, size and state and the
    // picture's size; false when the file is no picture. Safe off the UI thread.
    static bool makeThumbnail(MessageBody &body, const QString &folder);
    // A new path in `folder` for an attachment of `body`; `thumbnail` for its thumbnail.
    static QString newPath(const QString &folder, const MessageBody &body, bool thumbnail);
    static bool write(const QString &path, const QByteArray &data);
    // Whether `path` names a file in `folder` (already the service's own copy).
    static bool isInside(const QString &path, const QString &folder);

    static constexpr int ThumbnailEdge = 200;
};
