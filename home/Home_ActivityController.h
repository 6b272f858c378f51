#pragma once

#include "core/ServerPageController.h"

// "享赛事": the app server's activity list under three area tabs ("本地", "本省", "全国", sending
// "flag" "3", "1", "2"); an activity on the page opens its detail page.
class Home_ActivityController : public ServerPageController {
    Q_OBJECT
public:
    explicit Home_ActivityController(QObject *parent = nullptr);

    void reloadDataByItem(int index) override;
    void handleBridgeMessage(const QString &url) override;

protected:
    void viewDidLoad() override;
};
