#pragma once

#include <QVariantMap>

// How a single-field editor hands the change the server accepted back to the profile page.
class My_UserInfoControllerDelegate {
public:
    virtual ~My_UserInfoControllerDelegate() = default;
    // `changes` as sent (one key); `row` is the profile row to redraw.
    virtual void callBack_ModifyUserInfo(const QVariantMap &changes, int row) = 0;  // callBack_ModifyUserInfo:withReloadRow:
};
