#pragma once

class NavigationController;

// Runs queued answers and events until every chat screen on `navigation` has handled what
// reached it (its message queue idle): at least 50 rounds, at most 5 s.
void waitForChatQueues(NavigationController *navigation);
