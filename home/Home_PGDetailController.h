#pragma once

#include "core/DimmingView.h"
#include "core/ServerPageController.h"

#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

// One card hall: the app server's detail page of the hall, and under it "预订" (book the chosen
// package) and "拨打电话" (call the hall). The page's messages choose a package, show a
// package's contents, open the hall's comments and hand the hall's position to navigation; the
// share item offers the app to friends.
class Home_PGDetailController : public ServerPageController {
    Q_OBJECT
public:
    explicit Home_PGDetailController(QObject *parent = nullptr);
    ~Home_PGDetailController() override;

    // Set by the opener before the push.
    QString brandId() const { return m_brandId; }
    void setBrandId(const QString &brandId) { m_brandId = brandId; }
    QString brandTitle() const { return m_brandTitle; }
    void setBrandTitle(const QString &brandTitle) { m_brandTitle = brandTitle; }
    QString brandPhone() const { return m_brandPhone; }
    void setBrandPhone(const QString &brandPhone) { m_brandPhone = brandPhone; }

    // The id of the package last chosen on the page; empty until one is.
    QString packages() const { return m_packages; }
    // Package id (as the page sent it) -> the lines of its contents, as fetched.
    QHash<QString, QStringList> packageInfos() const { return m_packageInfos; }

    QPushButton *reservationButton() const { return m_reservation; }
    QPushButton *telPhoneButton() const { return m_telPhone; }
    // The package-contents overlay, once built (kept and refilled afterwards).
    DimmingView *showPackageDetail() const { return _showPackageDetail; }

    void reservationCardMethod();
    void telPhoneMethod();
    void fenxiang();
    void getPackageDetail(const QString &packageId);
    void showPackageDetailView(const QString &title, const QStringList &detail);  // showPackageDetailView:withDetail:
    void cancelShowPackageDetail();

    void handleBridgeMessage(const QString &url) override;

protected:
    void viewDidLoad() override;

private:
    void buildPackageDetailView();

    QString m_brandId;
    QString m_brandTitle;
    QString m_brandPhone;
    QString m_packages;
    QHash<QString, QStringList> m_packageInfos;
    QPointer<DimmingView> _showPackageDetail;
    QPointer<QPushButton> m_reservation;
    QPointer<QPushButton> m_telPhone;
};
