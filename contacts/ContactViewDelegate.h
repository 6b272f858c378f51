#pragma once

#include <QString>

// Hears a touch on a member tile of a group's member grid.
class ContactViewDelegate {
public:
    virtual ~ContactViewDelegate() = default;
    virtual void callBackContactViewDelegateClick(const QString &username) = 0;
};
