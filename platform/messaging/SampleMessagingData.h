#pragma once

#include <QString>
#include <QStringList>

class EmbeddedServer;

// Sample members and places for `scripts/run`, so a person trying the app is not alone: the
// sample login, five friends (13800000005 unknown to the app server, 13800000006 blocked),
// 13800000004 to add as a friend, a group, a chatroom, a robot (小薇助手, who answers every
// message with a sentence and its menu) and the five customer-service accounts; groups the
// member owns and public groups to browse; 45 messages from 13800000001, so the chat pages.
// Seeding an already seeded server adds only what it lacks; the sample side that answers
// (calls, the robot) starts at every seeding.
class SampleMessagingData {
public:
    static QString memberName() { return QStringLiteral("13800000000"); }
    static QString memberPassword() { return QStringLiteral("123456"); }
    static QStringList friendNames();
    static QStringList customerServiceNames();
    static QString robotName() { return QStringLiteral("velmorarobot"); }

    // True when the data was added now.
    static bool seed(EmbeddedServer *server);
};
