#pragma once

#include "core/ServerPageController.h"

// "Velmora官网": the operator's website, the root of the app server's host. The one server
// page that may go anywhere: every link loads, "json:" ones included, and none is a message.
class WebsiteController : public ServerPageController {
    Q_OBJECT
public:
    explicit WebsiteController(QObject *parent = nullptr);

protected:
    void viewDidLoad() override;
};
