#pragma once

#include "platform/messaging/CallSession.h"
#include "platform/ui/ViewController.h"

// The call screen. Placeholder until the call screens are built: it shows the call, fills the
// partner's name and posts "callControllerClose" when it closes.
class CallViewController : public ViewController {
    Q_OBJECT
public:
    // initWithSession:isIncoming:
    CallViewController(const CallSession &session, bool isIncoming, QObject *parent = nullptr);

    // Without camera permission: the camera alert, and NO.
    static bool canVideo();

    CallSession session() const { return m_session; }
    bool isIncoming() const { return m_incoming; }

    // The partner's nickname from the profile cache.
    void settingUserNameAndHeadImage();
    QString partnerName() const { return m_partnerName; }

    // Ends the screen: dismissed, then "callControllerClose".
    void close();

protected:
    void viewDidLoad() override;

private:
    CallSession m_session;
    bool m_incoming = false;
    QString m_partnerName;
};
