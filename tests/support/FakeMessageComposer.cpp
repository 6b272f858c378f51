/*
 * Installs a fake device on the shared MessageComposer that reads m_canSendText at each query. On
 * each open it records the request and keeps the result handler until finish() or another open
 * replaces it.
 */
#include "tests/support/FakeMessageComposer.h"

FakeMessageComposer::FakeMessageComposer(bool canSendText)
    : m_canSendText(canSendText)
{
    MessageComposer::shared()->setDevice(
        {[this] { return m_canSendText; },
         [this](ViewController *, const MessageComposeRequest &request, MessageComposer::ResultHandler done) {
             m_requests.append(request);
             m_done = std::move(done);
         }});
}

FakeMessageComposer::~FakeMessageComposer()
{
    MessageComposer::shared()->setDevice({});
}

void FakeMessageComposer::finish(int result)
{
    // The handler is taken out and cleared before it is called, so one that opens a new composer
    // keeps the new one; with none open, finish() does nothing.
    MessageComposer::ResultHandler done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(result);
}
