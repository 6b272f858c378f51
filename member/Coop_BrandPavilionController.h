#pragma once

#include "core/MapWebViewControllerDelegate.h"
#include "member/Coop_ApplyForm.h"

#include <QPointer>
#include <QVariantList>

class LocationSource;

// "牌馆入驻": a member applies to list a card hall. Its own: the hall types from the server,
// business hours from whole hours, the hall's position (first fix, a one-shot fix with its
// place, or a point picked on the map; the latest wins, "xpoint" the longitude), ten photo
// slots, and the grid of services the server offers, which the applicant ticks.
class Coop_BrandPavilionController : public Coop_ApplyForm, public MapWebViewControllerDelegate {
    Q_OBJECT
public:
    static constexpr int kLicenceSlot = 220;
    static constexpr int kFrontSlot = 221;
    static constexpr int kBackSlot = 222;
    static constexpr int kStorefrontSlot = 223;
    static constexpr int kFirstInsideSlot = 224;  // to 229
    static constexpr int kHallTypeTag = 120;
    static constexpr int kServicesSection = 19;
    // Service i: its button is tagged kServiceTagBase + 10 * i, its name the button's tag + 1.
    static constexpr int kServiceTagBase = 1000;
    static constexpr int kServiceWidth = 44;
    static constexpr int kServiceHeight = 59;

    explicit Coop_BrandPavilionController(QObject *parent = nullptr);

    // Services: the request (made once by the form) and the grid it builds.
    void getCardServices();
    void selectCardServiceButton(QPushButton *button);
    // The chosen services' ids, in the server's order, joined with ",".
    QString brandService() const;
    QVariantList cardServices() const { return m_cardServices; }
    QWidget *serviceView() const { return m_serviceView; }
    QPushButton *serviceButton(int index) const;
    // Columns of a services area `width` wide: whole columns of `columnWidth` (44 points
    // unless a name needs more), at least one.
    static int serviceColumns(int width, int columnWidth = kServiceWidth);

    // Position.
    void getCardType();
    void getLocationMethod();
    void addrButtonClick();
    void callBackMapWebViewRetuanAddr(const MapPointRecord &record) override;
    QString latitude() const { return m_latitude; }
    QString longitude() const { return m_longitude; }
    // The inside photos uploaded, in slot order, joined with ",".
    QString storePhoto() const;

protected:
    QWidget *ownRow(const Field &field, QWidget *section, int width) override;
    void openPicker(int tag) override;
    void formDidLoad() override;
    void didClose() override;

private:
    void buildServiceGrid();
    void setPosition(double latitude, double longitude);

    QVariantList m_cardServices;
    QVariantList m_cardTypesDict;
    QPointer<QWidget> m_serviceView;
    QPointer<LocationSource> m_locationManager;
    QPointer<LocationSource> m_oneShot;
    QString m_latitude = QStringLiteral("0");
    QString m_longitude = QStringLiteral("0");
    int m_grownBy = 0;
    bool m_typesReceived = false;
    bool m_fetchingTypes = false;
};
