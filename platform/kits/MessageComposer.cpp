#include "platform/kits/MessageComposer.h"

#include "platform/foundation/SharedInstance.h"

#include <QPointer>

MessageComposer *MessageComposer::shared()
{
    return SharedInstance<MessageComposer>::holder().get();
}

bool MessageComposer::canSendText() const
{
    return m_device.canSendText && m_device.canSendText();
}

void MessageComposer::present(ViewController *controller, const MessageComposeRequest &request, QObject *context,
                              ResultHandler done)
{
    // The answer may come after its screen closed: it goes nowhere then.
    QPointer<QObject> alive(context);
    ResultHandler guarded = [alive, done = std::move(done)](int result) {
        if (alive && done)
            done(result);
    };
    if (!canSendText() || !m_device.present) {
        guarded(Failed);
        return;
    }
    m_device.present(controller, request, std::move(guarded));
}

void MessageComposer::setDevice(Device device)
{
    m_device = std::move(device);
}
