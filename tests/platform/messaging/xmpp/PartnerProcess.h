#pragma once

#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/ProcessResources.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A member in a process of its own (CallPartner.cpp) that answers every call: a test kills it,
// freezes it or has it quit, sign out or call.
class PartnerProcess {
public:
    ~PartnerProcess();

    enum Option {
        RelayOnly = 1, // its calls go through the TURN server only
        QtEventDispatcher = 2, // its event loop is Qt's own, which runs no GLib main context
        ErrorsKept = 4, // what it writes on standard error is kept (errors()), not passed on
    };
    // Starts it and waits until it tells how its sign-in went, or dies: true once it is online.
    bool start(const ProsodyServer &server, const QString &name, const QString &store, int options = 0);
    // Only a backstop for a start that hangs: a sanitized child on a machine at a load of 40 or
    // more spends 10 to 16 s reaching main() and as long again signing in.
    static constexpr int StartMs = 120000;
    // Once it exited of its own accord.
    bool waitForExit();
    // The first line that starts with `prefix`, once it came.
    std::optional<QString> waitFor(const QString &prefix, int timeoutMs = XmppFixture::WaitMs);
    void tell(const QString &line);
    // What it wrote on standard error so far (ErrorsKept).
    QString errors();
    void signal(int number);
    // What its process holds, as it reads it itself: the first answer for which `enough` holds
    // (asked every 100 ms), else the last.
    std::optional<ProcessResources> resources(const std::function<bool(const ProcessResources &)> &enough = {});

private:
    QProcess m_process;
    QStringList m_lines;
    QString m_errors;
};
