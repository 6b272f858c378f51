/*
 * Shows a hall on a map with a bottom panel holding its name and address, and leads the member
 * there. viewDidLoad gives the navigation manager its key, creates the turn-by-turn controller,
 * the bar items and the drive/walk switch, parses the destination, then builds the map and panel.
 * The route button stays disabled until the first position fix. Pressing it asks the manager for a
 * route in the chosen mode; the success callback presents the turn-by-turn screen, and guidance
 * starts only once that screen has been presented. Without a parsable destination there is no pin,
 * and routing, recentring and the maps hand-off all return early.
 */
#include "home/GPSNaviViewController.h"

#include "platform/kits/LocationServices.h"
#include "platform/kits/SpeechSynthesizer.h"
#include "platform/kits/UrlOpener.h"
#include "platform/maps/MapServices.h"
#include "platform/maps/MapView.h"
#include "platform/maps/NaviManager.h"
#include "platform/maps/NaviViewController.h"
#include "platform/maps/ReverseGeocoder.h"
#include "platform/maps/RouteSearch.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/ViewTag.h"

#include <QDebug>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {
constexpr int kNameTag = 100;
constexpr int kAddressTag = 101;
constexpr int kRouteTag = 102;
constexpr int kDeviceMapTag = 103;
constexpr int kFootHeight = 100;

// Accepts text that parses as a finite number within ±limit after trimming, with the bounds
// themselves allowed. For example, " 31.2 " gives 31.2, while "200" against a limit of 180, "abc"
// and "" give nothing.
std::optional<double> degrees(const QString &text, double limit)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > limit)
        return std::nullopt;
    return value;
}

// Decimal degrees as the member reads and types them.
QString coordinateText(double degrees)
{
    // With 'g' and 12 significant digits, trailing zeros are dropped: 121.4737 prints as
    // "121.4737".
    return QString::number(degrees, 'g', 12);
}

QPushButton *panelButton(const QString &title, const QString &image, QWidget *parent)
{
    auto *button = new QPushButton(QIcon(ImageLibrary::named(image)), title, parent);
    // Disabled text is greyed, which is how the route button looks until a position arrives.
    button->setStyleSheet(QStringLiteral("QPushButton { color: #454545; background: #ececec; border: none; font-size: 15px; }"
                                         " QPushButton:disabled { color: #b0b0b0; }"));
    return button;
}

QLabel *panelLabel(const QString &text, const QString &color, int pixels, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(TextLayout::systemFont(pixels));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}
} // namespace

GPSNaviViewController::GPSNaviViewController(QObject *parent)
    : BaseNaviViewController(parent)
{
}

NaviViewController *GPSNaviViewController::naviViewController() const
{
    return m_naviViewController;
}

std::optional<QGeoCoordinate> GPSNaviViewController::destination(const QString &latitude, const QString &longitude)
{
    // Latitude is checked against 90 and longitude against 180. Either one failing drops the whole
    // destination.
    const auto lat = degrees(latitude, 90);
    const auto lon = degrees(longitude, 180);
    if (!lat || !lon)
        return std::nullopt;
    return QGeoCoordinate(*lat, *lon);
}

void GPSNaviViewController::viewDidLoad()
{
    BaseNaviViewController::viewDidLoad();
    // The manager gets the key before the turn-by-turn controller is wired to it and before any
    // route can be requested.
    naviManager()->setApiKey(LocationServices::shared()->apiKey());
    initNaviViewController();
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("fanhui"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);
    auto *centre = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("iconfont-iconfontwuyuandaohang"))));
    centre->setAction(this, [this] { destaintionCenter(); });
    navigationItem()->setRightBarButtonItem(centre);
    createSegmented();
    // The Y text is the latitude and the X text the longitude, so they are passed in that order.
    m_endPoint = destination(m_mallYpoint, m_mallXpoint);
    configSubViews();
}

void GPSNaviViewController::initNaviViewController()
{
    // Called from viewDidLoad and again after each successful route calculation. The QPointer
    // becomes null if the controller was destroyed, and then a fresh one is made and reconnected.
    if (m_naviViewController)
        return;
    // Owned by the page until presented; the presenter takes it then.
    m_naviViewController = new NaviViewController(this);
    connect(m_naviViewController, &NaviViewController::closeTapped, this, &GPSNaviViewController::closeNavi);
    connect(m_naviViewController, &NaviViewController::moreTapped, this, &GPSNaviViewController::moreTapped);
    // A tap on the turn indicator goes straight to the manager's manual read-out, without passing
    // through this page.
    connect(m_naviViewController, &NaviViewController::turnIndicatorTapped, naviManager(), &NaviManager::readNaviInfoManual);
}

void GPSNaviViewController::createSegmented()
{
    m_segmented = new SegmentedControl({QStringLiteral("驾车"), QStringLiteral("步行")});
    m_segmented->setObjectName(QStringLiteral("travelMode"));
    m_segmented->setFixedSize(120, 30);
    m_segmented->setSelectedSegmentIndex(0);
    m_segmented->setColours(QColor(0x00, 0x9e, 0x6f), Qt::white, 15);
    // Index 0 is driving and 1 is walking, following the titles. The value is read only when a
    // route is calculated.
    connect(m_segmented, &SegmentedControl::valueChanged, this, [this](int index) { m_segmentedType = index; });
    navigationItem()->setTitleView(m_segmented);
}

void GPSNaviViewController::configSubViews()
{
    MapView *map = mapView();
    map->setDistanceFilter(10);
    map->setShowsUserLocation(true);
    connect(map, &MapView::userLocationUpdated, this, &GPSNaviViewController::userLocationUpdated);
    map->show();
    m_footView = buildFootView();
    // Every later resize of the page's view lays the map and panel out again through eventFilter.
    view()->installEventFilter(this);
    layoutPage();
    if (m_endPoint) {
        auto *accessory = new QLabel;
        accessory->setPixmap(ImageLibrary::named(QStringLiteral("29x2")));
        accessory->adjustSize();
        // The returned annotation id is kept so that destaintionCenter can select the same pin
        // again.
        m_destinationPin = map->addAnnotation({*m_endPoint, m_mallName, m_mallAddress, accessory, true});
        map->selectAnnotation(m_destinationPin);
        map->setCenterCoordinate(*m_endPoint);
        // The hall's given address shows until the reverse-geocoded name, if any, replaces it.
        getLocation(*m_endPoint);
    }
}

QWidget *GPSNaviViewController::buildFootView()
{
    auto *panel = new QWidget(view());
    panel->setObjectName(QStringLiteral("footView"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#footView { background: white; }"));
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(8);
    // 0.6 opacity gives an alpha of 153.
    shadow->setColor(QColor(0, 0, 0, int(0.6 * 255)));
    panel->setGraphicsEffect(shadow);

    auto *name = panelLabel(m_mallName, QStringLiteral("#454545"), 15, panel);
    ViewTag::set(name, kNameTag);
    auto *address = panelLabel(m_mallAddress, QStringLiteral("#707070"), 13, panel);
    ViewTag::set(address, kAddressTag);
    auto *route = panelButton(QStringLiteral(" 查看路线"), QStringLiteral("iconfont-iconfontluxian"), panel);
    ViewTag::set(route, kRouteTag);
    // Enabled by userLocationUpdated once a position is known, since calculateRoute needs a valid
    // start point.
    route->setEnabled(false);
    connect(route, &QPushButton::clicked, this, &GPSNaviViewController::startGPSNavi);
    auto *device = panelButton(QStringLiteral(" 本机地图"), QStringLiteral("iconfont-jiaodiangongyingliandizhi"), panel);
    ViewTag::set(device, kDeviceMapTag);
    connect(device, &QPushButton::clicked, this, &GPSNaviViewController::systemMap);

    route->setFixedSize(100, 35);
    device->setFixedSize(100, 35);
    panel->show();
    panel->raise();
    return panel;
}

void GPSNaviViewController::layoutPage()
{
    // The map fills the view; the panel keeps to its bottom, over the map.
    const int w = view()->width();
    mapView()->setGeometry(view()->rect());
    if (!m_footView)
        return;
    // The panel is 100 pixels high along the bottom. Labels get w − 135 in width and buttons sit
    // at w − 110; on a 375-pixel view, for instance, the labels are 240 wide and the 100-wide
    // buttons span 265–365.
    m_footView->setGeometry(0, view()->height() - kFootHeight, w, kFootHeight);
    ViewTag::viewWithTag(m_footView, kNameTag)->setGeometry(15, 5, w - 135, 45);
    ViewTag::viewWithTag(m_footView, kAddressTag)->setGeometry(15, 50, w - 135, 35);
    ViewTag::viewWithTag(m_footView, kRouteTag)->move(w - 110, 10);
    ViewTag::viewWithTag(m_footView, kDeviceMapTag)->move(w - 110, 55);
}

bool GPSNaviViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the page's own view trigger a relayout. Every event is still passed on to
    // the base filter.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize)
        layoutPage();
    return BaseNaviViewController::eventFilter(watched, event);
}

void GPSNaviViewController::getLocation(const QGeoCoordinate &location)
{
    MapServices::shared()->reverseGeocoder()->reverseGeocode(
        location, this, [this](const QList<Placemark> &placemarks, const QString &error) {
            // Errors, empty results and a panel that no longer exists all leave the label
            // unchanged. Only the first placemark's name is used.
            if (!error.isEmpty() || placemarks.isEmpty() || !m_footView)
                return;
            if (auto *label = qobject_cast<QLabel *>(ViewTag::viewWithTag(m_footView, kAddressTag)))
                label->setText(placemarks.first().name);
        });
}

void GPSNaviViewController::userLocationUpdated(const QGeoPositionInfo &fix)
{
    // Every fix replaces the route's start point. While there is no destination, the map follows
    // the member instead of the hall.
    m_userLocation = fix;
    m_startPoint = fix.coordinate();
    if (m_footView)
        if (QWidget *route = ViewTag::viewWithTag(m_footView, kRouteTag))
            route->setEnabled(true);
    if (!m_endPoint)
        mapView()->setCenterCoordinate(fix.coordinate());
}

void GPSNaviViewController::destaintionCenter()
{
    // Back to the hall: its own pin, with its name and address, in the middle of the map.
    if (!m_endPoint)
        return;
    // A pin exists only when a destination was parsed, in which case its id is 0 or more.
    if (m_destinationPin >= 0)
        mapView()->selectAnnotation(m_destinationPin);
    mapView()->setCenterCoordinate(*m_endPoint);
}

void GPSNaviViewController::startGPSNavi()
{
    calculateRoute();
}

void GPSNaviViewController::calculateRoute()
{
    // Before the first valid fix, or without a destination, a tap does nothing and gives no
    // message.
    if (!m_endPoint || !m_startPoint.isValid())
        return;
    // Any index other than 1 drives, using the fastest strategy and no waypoints.
    if (m_segmentedType == 1)
        naviManager()->calculateWalkRoute({m_startPoint}, {*m_endPoint});
    else
        naviManager()->calculateDriveRoute({m_startPoint}, {*m_endPoint}, {}, RouteSearch::kFastest);
}

void GPSNaviViewController::naviManagerOnCalculateRouteSuccess()
{
    // The controller may have been destroyed since the last route, so it is recreated if needed
    // before being presented.
    initNaviViewController();
    naviManager()->presentNaviViewController(m_naviViewController, this, true);
}

void GPSNaviViewController::naviManagerDidPresentNaviViewController()
{
    naviManager()->startGPSNavi();
}

void GPSNaviViewController::closeNavi()
{
    // The voice first, so no prompt outlives the screen it belongs to.
    SpeechSynthesizer::shared()->stop();
    // Guidance is stopped before the screen is dismissed.
    naviManager()->stopNavi();
    naviManager()->dismissNaviViewController(true);
}

void GPSNaviViewController::moreTapped()
{
    // Toggles between modes 1 and 0; any other current mode becomes 1.
    if (m_naviViewController)
        m_naviViewController->setViewShowMode(m_naviViewController->viewShowMode() == 1 ? 0 : 1);
}

void GPSNaviViewController::systemMap()
{
    if (!m_endPoint)
        return;
    // A desktop has no maps app of the phone's kind: the system's "geo:" handler gets the trip.
    const QString text = QStringLiteral("geo:%1,%2?q=%3")
                             .arg(coordinateText(m_endPoint->latitude()), coordinateText(m_endPoint->longitude()),
                                  QString::fromLatin1(QUrl::toPercentEncoding(m_mallName)));
    if (UrlOpener::shared()->openURL(QUrl::fromEncoded(text.toLatin1())))
        return;
    // No handler took it: the member gets where the hall is to look it up elsewhere.
    QString address = m_mallAddress;
    // The label's text is preferred, since it may already hold the reverse-geocoded name rather
    // than the given address.
    if (m_footView)
        if (auto *label = qobject_cast<QLabel *>(ViewTag::viewWithTag(m_footView, kAddressTag)))
            address = label->text();
    QStringList lines;
    if (!address.isEmpty())
        lines << QStringLiteral("地址：%1").arg(address);
    lines << QStringLiteral("坐标：%1, %2").arg(coordinateText(m_endPoint->latitude()), coordinateText(m_endPoint->longitude()));
    // An alert with a single "确定" button, titled with the hall's name or "本机地图" when the name is
    // empty.
    auto *alert = new AlertView(m_mallName.isEmpty() ? QStringLiteral("本机地图") : m_mallName, lines.join(u'\n'),
                                QStringLiteral("确定"), {});
    alert->setObjectName(QStringLiteral("DestinationAlert"));
    alert->show();
}

void GPSNaviViewController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void GPSNaviViewController::didClose()
{
    // Position updates and navigation end with the page.
    if (naviManager())
        naviManager()->stopNavi();
    if (mapView())
        mapView()->setShowsUserLocation(false);
}
