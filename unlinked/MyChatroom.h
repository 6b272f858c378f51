#pragma once

#include <QMetaType>
#include <QString>

// A chatroom the member joined on this device, as remembered: its id and the name it had.
struct MyChatroom {
    QString chatroomId;
    QString chatroomName;

    static MyChatroom chatroomWithIdAndName(const QString &chatroomId, const QString &chatroomName)
    {
        return {chatroomId, chatroomName};
    }
    bool operator==(const MyChatroom &other) const = default;
};

Q_DECLARE_METATYPE(MyChatroom)
