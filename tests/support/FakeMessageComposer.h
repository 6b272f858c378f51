#pragma once

#include "platform/kits/MessageComposer.h"

#include <QList>

// A phone's SMS composer for tests: installed for its lifetime, it records every composer
// opened and closes the open one with the result a test chooses.
class FakeMessageComposer {
public:
    explicit FakeMessageComposer(bool canSendText = true);
    ~FakeMessageComposer();

    void setCanSendText(bool canSendText) { m_canSendText = canSendText; }
    // Every composer opened, oldest first.
    const QList<MessageComposeRequest> &requests() const { return m_requests; }
    bool isOpen() const { return bool(m_done); }
    // Closes the open composer with `result` (0 cancelled, 1 sent, 2 failed, or any other).
    void finish(int result);

private:
    bool m_canSendText;
    QList<MessageComposeRequest> m_requests;
    MessageComposer::ResultHandler m_done;
};
