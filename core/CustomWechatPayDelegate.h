#pragma once

// Receives WeChat Pay results from the application delegate.
class CustomWechatPayDelegate {
public:
    virtual ~CustomWechatPayDelegate() = default;
    // The pay response's error code, unchanged: 0 paid, otherwise failed or cancelled.
    virtual void callBackCustomWechatPayDelegate(int errCode) = 0;
};
