/*
 * Sends text messages through a replaceable device. The default is the desktop device, which turns
 * a message into an sms: link and hands it to UrlOpener. present wraps the caller's handler so
 * that it runs only while its context lives.
 */
#include "platform/kits/MessageComposer.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/kits/UrlOpener.h"

#include <QPointer>

MessageComposer *MessageComposer::shared()
{
    return SharedInstance<MessageComposer>::holder().get();
}

bool MessageComposer::canSendText() const
{
    // An empty canSendText means the device cannot send, even if it has a present function.
    return m_device.canSendText && m_device.canSendText();
}

void MessageComposer::present(ViewController *controller, const MessageComposeRequest &request, QObject *context,
                              ResultHandler done)
{
    // The answer may come after its screen closed: it goes nowhere then.
    QPointer<QObject> alive(context);
    // A null context leaves alive null from the start, so done never runs.
    ResultHandler guarded = [alive, done = std::move(done)](int result) {
        if (alive && done)
            done(result);
    };
    if (!canSendText() || !m_device.present) {
        guarded(Unavailable);
        return;
    }
    m_device.present(controller, request, std::move(guarded));
}

void MessageComposer::setDevice(Device device)
{
    // A device with either function set is kept as given; one with neither brings back the desktop
    // device.
    m_device = device.canSendText || device.present ? std::move(device) : desktopDevice();
}

QUrl MessageComposer::smsLink(const MessageComposeRequest &request)
{
    QStringList numbers;
    for (const QString &recipient : request.recipients) {
        const QString number = UrlOpener::dialableNumber(recipient);
        if (!number.isEmpty())
            numbers.append(number);
    }
    // Example: recipients of which none yields a number give an invalid URL, while no recipients
    // at all give "sms:" with only the body, such as "sms:?body=hi".
    if (numbers.isEmpty() && !request.recipients.isEmpty())
        return {};
    QByteArray text = "sms:" + numbers.join(u',').toLatin1();
    if (!request.body.isEmpty())
        text += "?body=" + QUrl::toPercentEncoding(request.body);
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

MessageComposer::Device MessageComposer::desktopDevice()
{
    // Whether a handler takes the link is known only by handing it over.
    return {[] { return true; },
            [](ViewController *, const MessageComposeRequest &request, ResultHandler done) {
                const QUrl link = smsLink(request);
                if (!link.isValid()) {
                    done(Failed);
                    return;
                }
                // The controller is unused here; an invalid link ends Failed, and a link no
                // handler took ends Unavailable.
                done(UrlOpener::shared()->openURL(link) ? Sent : Unavailable);
            }};
}
