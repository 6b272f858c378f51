#pragma once

#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <functional>
#include <memory>
#include <vector>

// A member's change to buddies or the block list made while the server cannot answer: pairs
// of members to make it on, the change asked from a screen that stays open and from one closed
// at once, and the checks that it landed once and was answered once.
class RosterChangeCase {
public:
    using Prepare = std::function<bool(XmppFixture::Pair &)>;
    using Change = std::function<void(XmppFixture::Pair &, QObject *, MessagingClient::Done)>;
    // Whether the change shows on both sides; `logB` is what B's client reported.
    using Landed = std::function<bool(XmppFixture::Pair &, const EventLog &logB)>;

    // One member's change: its pair, what B's client reported, and what its asker heard.
    struct Asked {
        XmppFixture::Pair pair;
        std::unique_ptr<EventLog> logB;
        std::unique_ptr<QObject> asker; // null for a screen closed at once
        QList<MessagingStatus> answers;
    };

    // Two pairs made ready by `prepare` (when given): one to ask from an open screen, one from
    // a closed one; false, saying why, when one is not ready.
    static bool prepareBoth(const XmppFixture &fixture, std::vector<Asked> &asked, const Prepare &prepare = {});
    static void ask(Asked &one, const Change &change);
    // Each change landed, the open screens heard "done" once, the closed ones nothing, and a
    // friend request reached its member once.
    static bool landedOnce(std::vector<Asked> &asked, const Landed &landed);

    // A friend request from A to B, and its landing: B asked once, A listing B.
    static Change friendRequest();
    static Landed requestArrived();
    static bool lists(const XmppClient &client, const QString &name, bool friendOnly);
};
