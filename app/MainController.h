#pragma once

#include "platform/messaging/MessagingClient.h"
#include "platform/ui/ViewController.h"

// The signed-in app's root screen (the main tab bar). For now a plain screen that stands in
// for the tab bar until its tabs are built.
class MainController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    // The messaging service's connection state (0 connected, 1 disconnected).
    void networkChanged(ConnectionState state);
    ConnectionState connectionState() const { return m_connectionState; }

protected:
    void viewDidLoad() override;

private:
    ConnectionState m_connectionState = ConnectionState::Connected;
};
