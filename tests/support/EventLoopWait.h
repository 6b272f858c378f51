#pragma once

#include <functional>

// Runs the event loop until `condition` holds or `timeoutMs` pass; true if it holds. As
// QTest::qWaitFor, but it does not nap 10 ms between passes: it sleeps until the next event
// (a reply from a thread, a socket, a timer), so a wait of several hand-overs between threads
// ends as soon as the last one is done.
class EventLoopWait {
public:
    static bool until(const std::function<bool()> &condition, int timeoutMs = 5000);
};
