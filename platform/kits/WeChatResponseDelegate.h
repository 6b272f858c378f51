#pragma once

#include "platform/kits/WeChatResponse.h"

// Receives the responses the WeChat kit reads from return URLs.
class WeChatResponseDelegate {
public:
    virtual ~WeChatResponseDelegate() = default;
    virtual void onResp(const WeChatResponse &response) = 0;
};
