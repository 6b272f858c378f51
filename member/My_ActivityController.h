#pragma once

#include "core/ServerPageController.h"

// "享赛事": activities by region ("本地", "周边", "全国") as the app server's list pages; a tapped
// activity opens its detail page.
class My_ActivityController : public ServerPageController {
    Q_OBJECT
public:
    explicit My_ActivityController(QObject *parent = nullptr);

    void reloadDataByItem(int index) override;
    int currentPageItem() const { return m_currentPageItem; }
    // The list loaded with the page, and the list of each segment chosen later.
    static QString firstPageURL();
    static QString pageURL(int item);

    void handleBridgeMessage(const QString &url) override;

protected:
    void viewDidLoad() override;

private:
    int m_currentPageItem = 0;
};
