/*
 * Registers with ScreenDirectory how each contacts-area screen is built from its request type, so
 * callers ask for a screen by request value instead of naming the controller class. Each maker
 * allocates a new controller per request and passes on the request's user name, group id or
 * chatroom id.
 */
#include "contacts/ContactsScreens.h"

#include "contacts/AddressBookController.h"
#include "contacts/ChatGroupDetailViewController.h"
#include "contacts/ChatroomDetailViewController.h"
#include "contacts/ChatroomListViewController.h"
#include "contacts/CustomServiceListController.h"
#include "contacts/SystemMessageController.h"
#include "contacts/UserProfileViewController.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"

void ContactsScreens::registerMakers()
{
    using namespace Screen;
    ScreenDirectory::provide<ProfileOf>(
        [](const ProfileOf &request) -> ViewController * { return new UserProfileViewController(request.username); });
    ScreenDirectory::provide<GroupDetailOf>(
        [](const GroupDetailOf &request) -> ViewController * { return new ChatGroupDetailViewController(request.groupId); });
    ScreenDirectory::provide<ChatroomDetailOf>([](const ChatroomDetailOf &request) -> ViewController * {
        return new ChatroomDetailViewController(request.chatroomId);
    });
    // The list screens' requests carry no fields, so their makers ignore the request and use the
    // default constructors.
    ScreenDirectory::provide<ChatroomList>([](const ChatroomList &) -> ViewController * { return new ChatroomListViewController; });
    ScreenDirectory::provide<CustomServiceList>(
        [](const CustomServiceList &) -> ViewController * { return new CustomServiceListController; });
    ScreenDirectory::provide<SystemMessages>([](const SystemMessages &) -> ViewController * { return new SystemMessageController; });
    ScreenDirectory::provide<AddressBook>([](const AddressBook &) -> ViewController * { return new AddressBookController; });
}
