#include "chat/ChatScreens.h"

#include "chat/ChatViewController.h"
#include "chat/RobotChatViewController.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"

void ChatScreens::registerMakers()
{
    ScreenDirectory::provide<Screen::ChatWith>([](const Screen::ChatWith &request) -> ViewController * {
        auto *chat = new ChatViewController(request.chatter, request.type);
        chat->setTitle(request.title);
        return chat;
    });
    ScreenDirectory::provide<Screen::RobotChatWith>([](const Screen::RobotChatWith &request) -> ViewController * {
        auto *chat = new RobotChatViewController(request.robot, false);
        chat->setTitle(request.title);
        return chat;
    });
}
