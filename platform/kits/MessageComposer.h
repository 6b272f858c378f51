#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class ViewController;

// What one text message hands the composer.
struct MessageComposeRequest {
    QStringList recipients;
    QString body;
    // The title of the composer's navigation bar.
    QString title;
};

// The phone's SMS composer: whether the device can send texts, and the composer sheet that
// lets the member send, cancel or fail one, reporting how it ended. A desktop has no SMS of its
// own: its device hands the message as an "sms:<number>?body=<text>" link to whatever the
// desktop opens such links with (a phone-link or messaging app), through the same routine that
// hands "geo:" links to its maps. A link a handler took counts as sent by that app; with no
// handler the message ends Unavailable, and nothing claims a text went out. Tests install a
// recording device.
class MessageComposer : public QObject {
    Q_OBJECT
public:
    // Unavailable: no device took the message (the desktop has no handler for "sms:" links).
    enum Result { Unavailable = -1, Cancelled = 0, Sent = 1, Failed = 2 };
    using ResultHandler = std::function<void(int result)>;
    // The device side. `present` shows the composer over the controller and calls `done` once
    // when it closes.
    struct Device {
        std::function<bool()> canSendText;
        std::function<void(ViewController *controller, const MessageComposeRequest &request, ResultHandler done)> present;
    };

    static MessageComposer *shared();

    bool canSendText() const;
    // Opens the composer over `controller`; `done` runs once with the result while `context`
    // lives. On a device that cannot send it ends at once with Unavailable.
    void present(ViewController *controller, const MessageComposeRequest &request, QObject *context,
                 ResultHandler done);

    // Puts `device` in place; an empty one goes back to the desktop's.
    void setDevice(Device device);

    // The link a message becomes on the desktop: "sms:" with the recipients' numbers (only
    // their digits, separated by commas) and "?body=" with the percent-encoded text when it
    // has one. Invalid when a recipient is given but none has a number.
    static QUrl smsLink(const MessageComposeRequest &request);

private:
    static Device desktopDevice();

    Device m_device = desktopDevice();
};
