/*
 * Converts chat backup content to a compact JSON file and back. write stores a format tag, a
 * version, the account, a creation time, the conversations as id and type pairs, and the messages
 * through Message::toJson. It writes them to a ".part" file that is then renamed over the target.
 * read rejects the file for being missing, too large, unparseable, untagged or of the wrong shape,
 * or for any malformed entry. pathForAccount gives the per-account path both use.
 */
#include "unlinked/ChatBackupFile.h"

#include "platform/foundation/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstdio>

namespace {
// Tag that read requires in "format"; the version is written but read does not check it.
const QString kFormat = QStringLiteral("velmora-chat-backup");
constexpr int kVersion = 1;
constexpr QFileDevice::Permissions kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// True only for a non-empty string, so a number, null or "" fails.
bool isText(const QJsonValue &value)
{
    return value.isString() && !value.toString().isEmpty();
}
} // namespace

QString ChatBackupFile::pathForAccount(const QString &account)
{
    // Letters, digits, "." "_" "-" as they are; anything else (a "/" say) percent-encoded.
    const QString safe = QString::fromLatin1(QUrl::toPercentEncoding(account, "._-")).replace(u'%', u'_');
    return QDir(AppPaths::documentsPath()).filePath(QStringLiteral("chat-backup-%1.json").arg(safe.isEmpty() ? QStringLiteral("_") : safe));
}

QString ChatBackupFile::write(const QString &path, const Content &content)
{
    QJsonArray conversations;
    for (const Conversation &conversation : content.conversations)
        conversations.append(QJsonObject{{QStringLiteral("id"), conversation.conversationId}, {QStringLiteral("type"), int(conversation.type)}});
    QJsonArray messages;
    for (const Message &message : content.messages)
        messages.append(message.toJson());
    const QJsonObject root{{QStringLiteral("format"), kFormat},
                           {QStringLiteral("version"), kVersion},
                           {QStringLiteral("account"), content.account},
                           {QStringLiteral("created"), QDateTime::currentMSecsSinceEpoch()},
                           {QStringLiteral("conversations"), conversations},
                           {QStringLiteral("messages"), messages}};
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);

    // Made user-only from the start, then put in place in one step.
    const QString temporary = path + QStringLiteral(".part");
    // A leftover ".part" is removed first, since opening with NewOnly fails when the file exists.
    QFile::remove(temporary);
    QFile file(temporary);
    // The permissions given to open apply at creation, so the file is never readable by others,
    // even briefly.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kUserOnly))
        return file.errorString();
    // A short write or a failed flush deletes the partial file; any earlier backup at path is
    // untouched.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        QFile::remove(temporary);
        return error;
    }
    file.close();
    // std::rename is used because QFile::rename refuses to overwrite an existing target. On POSIX
    // the replacement happens in one step.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return QStringLiteral("cannot replace %1").arg(QFileInfo(path).fileName());
    }
    return {};
}

ChatBackupFile::Reading ChatBackupFile::read(const QString &path)
{
    Reading reading;
    QFile file(path);
    if (!file.exists()) {
        reading.error = QStringLiteral("no backup");
        return reading;
    }
    // The size is checked before anything is read into memory.
    if (file.size() > kMaximumSize) {
        reading.error = QStringLiteral("backup too large");
        return reading;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        reading.error = file.errorString();
        return reading;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    // After a parse error the object is empty; the parse error itself is checked in the same
    // condition below.
    const QJsonObject root = document.object();
    const QJsonValue conversations = root.value(QStringLiteral("conversations"));
    const QJsonValue messages = root.value(QStringLiteral("messages"));
    if (parse.error != QJsonParseError::NoError || root.value(QStringLiteral("format")).toString() != kFormat
        || !isText(root.value(QStringLiteral("account"))) || !conversations.isArray() || !messages.isArray()) {
        reading.error = QStringLiteral("not a chat backup");
        return reading;
    }
    Content content;
    content.account = root.value(QStringLiteral("account")).toString();
    for (const QJsonValue &value : conversations.toArray()) {
        const QJsonObject entry = value.toObject();
        // The -1 default makes a missing or non-numeric type fail the Single..Chatroom range
        // check.
        const int type = entry.value(QStringLiteral("type")).toInt(-1);
        if (!isText(entry.value(QStringLiteral("id"))) || type < int(ChatType::Single) || type > int(ChatType::Chatroom)) {
            reading.error = QStringLiteral("malformed conversation");
            return reading;
        }
        Conversation conversation;
        conversation.conversationId = entry.value(QStringLiteral("id")).toString();
        conversation.type = ChatType(type);
        content.conversations.append(conversation);
    }
    for (const QJsonValue &value : messages.toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonValue bodies = entry.value(QStringLiteral("bodies"));
        // Bodies may be absent or an array; the remaining fields are left to Message::fromJson.
        if (!isText(entry.value(QStringLiteral("id"))) || !isText(entry.value(QStringLiteral("conversation")))
            || !(bodies.isArray() || bodies.isUndefined())) {
            reading.error = QStringLiteral("malformed message");
            return reading;
        }
        content.messages.append(Message::fromJson(entry));
    }
    // Content is assigned only after every entry passed, so each earlier return leaves it empty.
    reading.content = std::move(content);
    return reading;
}
