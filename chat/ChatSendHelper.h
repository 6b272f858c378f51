#pragma once

#include "platform/messaging/Message.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

// The one place the chat makes an outgoing message: each operation wraps one piece of content
// in a body, addresses it, and hands it to the messaging service's send. The returned message
// is the one the service stored (Delivering, or Failed when it cannot leave, such as a missing
// file); the outcome comes later with the service's messageSent. The boolean forms take
// "is a group" and cannot address a chatroom.
class ChatSendHelper {
public:
    static Message sendTextMessageWithString(const QString &text, const QString &toUsername, ChatType messageType,
                                             bool requireEncryption, const QVariantMap &ext = {});
    static Message sendTextMessageWithString(const QString &text, const QString &toUsername, bool isChatGroup,
                                             bool requireEncryption, const QVariantMap &ext = {});
    // The picture goes to a lossless file of ours; the service compresses it once, at 0.6.
    static Message sendImageMessageWithImage(const QImage &image, const QString &toUsername, ChatType messageType,
                                             bool requireEncryption, const QVariantMap &ext = {});
    static Message sendImageMessageWithImage(const QImage &image, const QString &toUsername, bool isChatGroup,
                                             bool requireEncryption, const QVariantMap &ext = {});
    // `voice`: MessageBody::forVoice of a recorded AMR file.
    static Message sendVoice(const MessageBody &voice, const QString &toUsername, ChatType messageType,
                             bool requireEncryption, const QVariantMap &ext = {});
    static Message sendVoice(const MessageBody &voice, const QString &toUsername, bool isChatGroup,
                             bool requireEncryption, const QVariantMap &ext = {});
    static Message sendVideo(const MessageBody &video, const QString &toUsername, ChatType messageType,
                             bool requireEncryption, const QVariantMap &ext = {});
    static Message sendVideo(const MessageBody &video, const QString &toUsername, bool isChatGroup,
                             bool requireEncryption, const QVariantMap &ext = {});
    static Message sendFile(const MessageBody &file, const QString &toUsername, ChatType messageType,
                            bool requireEncryption, const QVariantMap &ext = {});
    static Message sendLocationLatitude(double latitude, double longitude, const QString &address,
                                        const QString &toUsername, ChatType messageType, bool requireEncryption,
                                        const QVariantMap &ext = {});
    static Message sendLocationLatitude(double latitude, double longitude, const QString &address,
                                        const QString &toUsername, bool isChatGroup, bool requireEncryption,
                                        const QVariantMap &ext = {});
    // The common tail: one message with `body` for `toUsername`, sent.
    static Message sendMessage(const QString &toUsername, const MessageBody &body, ChatType messageType,
                               bool requireEncryption, const QVariantMap &ext = {});

    // A file the chat made only to hand it over (a picture, an exported movie, a recording)
    // goes once the service holds its own copy; while the sent message still needs it, it stays.
    static void discardStagedFile(const Message &sent, const QString &stagedPath);
    // Empties the folders the chat stages files in, of what earlier runs left; at start-up.
    static void clearStagedFiles();
    // Where sent pictures are written before the service takes them.
    static QString stagingFolder();
};
