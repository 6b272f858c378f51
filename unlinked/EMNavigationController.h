#pragma once

#include "platform/ui/NavigationController.h"

// The navigation stack that comes with the messaging settings screens: a plain stack.
class EMNavigationController : public NavigationController {
    Q_OBJECT
public:
    using NavigationController::NavigationController;
};
