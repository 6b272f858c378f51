#pragma once

#include "platform/ui/ViewController.h"

// A map screen that shows nothing yet: an empty view, opened by no screen.
class Map_PolyLinesController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;
};
