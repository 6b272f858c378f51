#pragma once

#include "platform/ui/ViewController.h"

// The "我的" tab. Placeholder until the member centre is built.
class MyController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

protected:
    void viewDidLoad() override;
};
