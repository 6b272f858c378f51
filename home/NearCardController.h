#pragma once

#include "core/ServerPageController.h"

class FirstPosition;

// "附近牌友": the app server's page of members near the member, under "全部", "男", "女",
// loaded once the member's position is known. Links inside the page open in it; "json:" links
// are refused unread.
class NearCardController : public ServerPageController {
    Q_OBJECT
public:
    explicit NearCardController(QObject *parent = nullptr);

    QString latitude() const { return m_latitude; }
    QString longitude() const { return m_longitude; }

    void reloadDataByItem(int index) override;

protected:
    void viewDidLoad() override;
    void didClose() override;

private:
    void positionArrived(const QString &latitude, const QString &longitude);
    void load(bool waiting);

    QString m_latitude;
    QString m_longitude;
    int _currentPageItem = 0;
    FirstPosition *m_locationManager = nullptr;
};
