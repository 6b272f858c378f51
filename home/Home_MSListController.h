#pragma once

#include "core/ServerPageController.h"

// "拜名师": the app server's teacher list under four tabs ("本地", "级别", "评分", "推荐"),
// each sending its index as "flag" with the current city; a teacher on the page opens the
// teacher's detail page.
class Home_MSListController : public ServerPageController {
    Q_OBJECT
public:
    explicit Home_MSListController(QObject *parent = nullptr);

    // Set by the opener before the push: the list opens on "推荐" instead of "本地".
    bool homeComeOn() const { return m_homeComeOn; }
    void setHomeComeOn(bool homeComeOn) { m_homeComeOn = homeComeOn; }

    void reloadDataByItem(int index) override;
    void handleBridgeMessage(const QString &url) override;

protected:
    void viewDidLoad() override;

private:
    bool m_homeComeOn = false;
};
