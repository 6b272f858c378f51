#pragma once

#include "platform/ui/ViewController.h"

// "系统消息": a titled page with a back button and nothing else yet. The conversation list
// pushes it.
class SystemMessageController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    void backPage();

protected:
    void viewDidLoad() override;
};
