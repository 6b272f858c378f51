#pragma once

#include <QVariantList>

// Receives the card friends the member ticked in the chooser.
class CardFriendsCustomControllerDelegate {
public:
    virtual ~CardFriendsCustomControllerDelegate() = default;
    // {"username", "nickname"} per ticked friend, in list order; possibly empty.
    virtual void callBackCardFriendsSelect(const QVariantList &friends) = 0;
};
