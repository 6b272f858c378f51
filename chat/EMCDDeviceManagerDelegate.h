#pragma once

// Told when the phone comes to or leaves the member's ear, so playback can move to the earpiece.
class EMCDDeviceManagerProximitySensorDelegate {
public:
    virtual ~EMCDDeviceManagerProximitySensorDelegate() = default;
    virtual void proximitySensorChanged(bool isCloseToUser) = 0;
};

// What the chat screen implements for the device manager.
class EMCDDeviceManagerDelegate : public EMCDDeviceManagerProximitySensorDelegate {};
