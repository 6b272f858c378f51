#pragma once

#include "platform/messaging/EmbeddedServer.h"
#include "tests/support/TestEnvironment.h"

#include <QString>
#include <QStringList>

#include <memory>

class NavigationController;

// One test case's app: the member signed in to an embedded messaging service with a few other
// accounts, their nicknames in the profile cache (from the fake app server's friend list), and
// a navigation stack in a shown window.
class UnlinkedFixture {
public:
    static const QString kMember;    // 13800000000
    static const QString kPassword;
    static const QString kZhang;     // 13800000001, "张三"
    static const QString kAnna;      // "anna", "anna"
    static const QString kZoe;       // "zoe", shown as "阿明"
    static const QString kWei;       // "张伟", no profile
    static const QString kDigits;    // "9lives", no profile
    static const QString kStranger;  // 13800000005, no profile

    UnlinkedFixture();
    ~UnlinkedFixture();

    TestEnvironment &env() { return *m_env; }
    EmbeddedServer &server() { return *m_server; }
    NavigationController *navigation() { return m_navigation; }

    void makeBuddy(const QString &username);
    // Blocked on the service, through the member's own client.
    void block(const QString &username);

    // Runs queued answers and posted events.
    static void settle();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<EmbeddedServer> m_server;
    NavigationController *m_navigation = nullptr;
};
