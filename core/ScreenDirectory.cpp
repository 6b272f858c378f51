/*
 * Pushes a made screen on the stack; a null screen from a missing maker pushes nothing.
 */
#include "core/ScreenDirectory.h"

#include "platform/ui/NavigationController.h"

ViewController *ScreenDirectory::pushMade(NavigationController *navigation, ViewController *screen, bool animated)
{
    if (screen)
        navigation->pushViewController(screen, animated);
    return screen;
}
