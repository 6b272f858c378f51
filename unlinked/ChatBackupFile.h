#pragma once

#include "platform/messaging/Conversation.h"
#include "platform/messaging/Message.h"

#include <QList>
#include <QString>

// The desktop's chat backup: one JSON file per messaging account in the documents folder,
// readable and writable by the user alone, holding the account's conversations and message
// records (attachment files stay where they are). Reading and writing are plain file work, for
// a worker thread.
class ChatBackupFile {
public:
    struct Content {
        QString account;
        QList<Conversation> conversations; // id and type are kept
        QList<Message> messages;
    };
    struct Reading {
        Content content;
        QString error; // empty on success
    };
    // Files larger than this are not read.
    static constexpr qint64 kMaximumSize = 256 * 1024 * 1024;

    // The account's file; the account name is reduced to safe file-name characters.
    static QString pathForAccount(const QString &account);
    // Replaces the file in one step; the error's description, empty on success.
    static QString write(const QString &path, const Content &content);
    // A file that is missing, too large, not this format or with a malformed entry gives an
    // error and no content at all.
    static Reading read(const QString &path);
};
