#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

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
// lets the member send, cancel or fail one, reporting how it ended. A desktop has no SMS:
// it cannot send, and nothing claims a text went out. Tests install a recording device.
class MessageComposer : public QObject {
    Q_OBJECT
public:
    enum Result { Cancelled = 0, Sent = 1, Failed = 2 };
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
    // lives. On a device that cannot send it ends at once with Failed.
    void present(ViewController *controller, const MessageComposeRequest &request, QObject *context,
                 ResultHandler done);

    // Puts `device` in place; an empty one goes back to the desktop's (no SMS).
    void setDevice(Device device);

private:
    Device m_device;
};
