#pragma once

#include "platform/ui/ViewController.h"

// The "发现" tab. Placeholder until the discovery tab is built.
class FoundController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

protected:
    void viewDidLoad() override;
};
