#pragma once

#include "core/ServerPageController.h"
#include "home/Home_PGListControllerDelegate.h"

#include <QPointer>

#include <concepts>

class FirstPosition;

// "订牌馆": the app server's list of halls near the member under three orders ("推荐", "距离",
// "好评"), loaded once the member's position is known. In list mode a hall opens its detail
// page; in picker mode (the invitation form) the page offers each hall as a choice, which goes
// to the delegate before the list closes.
class Home_PGListController : public ServerPageController {
    Q_OBJECT
public:
    explicit Home_PGListController(QObject *parent = nullptr);

    // 1: picker mode; 0 (default): list mode. Set before the push.
    int selectPG() const { return m_selectPG; }
    void setSelectPG(int selectPG) { m_selectPG = selectPG; }
    // The receiver of the choice in picker mode, held while it lives.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, Home_PGListControllerDelegate>
    void setPgListDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }
    Home_PGListControllerDelegate *pgListDelegate() const { return m_delegateLifetime ? m_delegate : nullptr; }

    // The member's position as sent, "%0.8f"; empty until it is known.
    QString latitude() const { return m_latitude; }
    QString longitude() const { return m_longitude; }

    void reloadDataByItem(int index) override;
    void handleBridgeMessage(const QString &url) override;

protected:
    void viewDidLoad() override;
    void didClose() override;

private:
    void positionArrived(const QString &latitude, const QString &longitude);
    void positionFailed();
    void load();

    int m_selectPG = 0;
    QPointer<QObject> m_delegateLifetime;
    Home_PGListControllerDelegate *m_delegate = nullptr;
    QString m_latitude;
    QString m_longitude;
    // The chosen tab's flag.
    int _currentPageItem = 0;
    FirstPosition *m_locationManager = nullptr;
};
