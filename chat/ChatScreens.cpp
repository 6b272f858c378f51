#include "chat/ChatScreens.h"

#include "chat/RobotChatViewController.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"

void ChatScreens::registerMakers()
{
    // Every road to a chat comes here: a robot's opens the robot chat, under its nickname.
    ScreenDirectory::provide<Screen::ChatWith>([](const Screen::ChatWith &request) -> ViewController * {
        ChatViewController *chat = RobotChatViewController::chatFor(request.chatter, request.type);
        if (!qobject_cast<RobotChatViewController *>(chat))
            chat->setTitle(request.title);
        return chat;
    });
}
