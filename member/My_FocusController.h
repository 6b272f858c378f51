#pragma once

#include "core/ServerPageController.h"

// "我的关注": the teachers ("名师") and card halls ("牌馆") the member follows, as the app
// server's list pages; a tapped entry opens its native detail page.
class My_FocusController : public ServerPageController {
    Q_OBJECT
public:
    explicit My_FocusController(QObject *parent = nullptr);

    void reloadDataByItem(int index) override;
    int currentPageItem() const { return m_currentPageItem; }
    // The page URL of each list.
    static QString pageURL(int item);

    void handleBridgeMessage(const QString &url) override;

protected:
    void viewDidLoad() override;

private:
    int m_currentPageItem = 0;
};
