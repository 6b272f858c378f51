#pragma once

#include "core/SetCityControllerDelegate.h"
#include "platform/messaging/Message.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <concepts>

// What a subsystem may ask the directory of screens (core/ScreenDirectory.h) to open in
// another: one request type per screen, holding what its opener sets before the push. The
// subsystem named above each group registers the makers.
namespace Screen {

// chat/
// The chat of one conversation, titled `title`; a robot's is the robot chat, titled with the
// robot's nickname.
struct ChatWith {
    QString chatter;
    ChatType type = ChatType::Single;
    QString title;
};

// contacts/
// The profile page of a messaging account.
struct ProfileOf {
    QString username;
};
struct GroupDetailOf {
    QString groupId;
};
struct ChatroomDetailOf {
    QString chatroomId;
};
// Every chatroom of the service.
struct ChatroomList {};
struct CustomServiceList {};
struct SystemMessages {};
// The phone's address book, to invite friends.
struct AddressBook {};

// home/
// A card hall's page.
struct HallPage {
    QString brandId;
    QString title;
    QString phone;
};
// A teacher's page.
struct TeacherPage {
    QString teacherId;
    QString title;
};
struct ActivityPage {
    QString activityId;
};
// The report form about a member, by their login name.
struct MemberReport {
    QString loginName;
};
// The operator's website.
struct Website {};

// orders/
// Booking a package of a card hall.
struct HallBooking {
    QString cardId;
    QString servicePackageValue;
};
struct TeacherBooking {
    QString teacherId;
};
// Ordering a product of the mall, the texts as its page shows them.
struct MallOrder {
    QString productId;
    QString productName;
    QString productPrice;
    QString productCount;
};
struct MyOrders {};
// The member's delivery addresses.
struct AddressList {};
// The city picker, showing `defaultCity` as current; the choice goes to the delegate while
// it lives.
struct CityPicker {
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, SetCityControllerDelegate>
    explicit CityPicker(T *receiver, QString current = {})
        : delegateLifetime(receiver)
        , delegate(receiver)
        , defaultCity(std::move(current))
    {
    }

    QPointer<QObject> delegateLifetime;
    SetCityControllerDelegate *delegate = nullptr;
    QString defaultCity;
};

// member/
// The member's own QR card.
struct MyQrCard {};

} // namespace Screen
