#pragma once

// The screen that asks for the publishing agreement is told the member's answer through this.
class AgreementViewDelegate {
public:
    virtual ~AgreementViewDelegate() = default;
    // true for "同意", false for "不同意".
    virtual void callBackAgreementView(bool agreed) = 0;
};
