#pragma once

#include <QVariantMap>

// Receives the invitation filter's choices when the member confirms them.
class PYSearchControllerDelegate {
public:
    virtual ~PYSearchControllerDelegate() = default;
    // "gender", "time", "payer" as decimal indices ("0" is "不限"), "playId" when a play was chosen.
    virtual void callBackPYSearchDict(const QVariantMap &dictionary) = 0;
};
