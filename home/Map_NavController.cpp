/*
 * Builds a map page with a travel-mode switch as its title, a hall pin, a bottom panel and a share
 * item, and drives a navigation screen from it. viewDidLoad makes the route search and the
 * navigation manager. The first viewWillAppear builds the map and widgets and starts a fixed route
 * search, whose answer presents the navigation screen. A tap on a pin's "导航" sets the start point
 * that fenxiang routes from to the hall; the manager's signals then show the screen and start
 * simulated navigation. Place searches replace only the pins kept in m_poiAnnotations, so the hall
 * pin stays.
 */
#include "home/Map_NavController.h"

#include "home/MANaviAnnotationView.h"
#include "platform/kits/LocationServices.h"
#include "platform/kits/SystemSound.h"
#include "platform/maps/MapServices.h"
#include "platform/maps/MapView.h"
#include "platform/maps/NaviManager.h"
#include "platform/maps/NaviViewController.h"
#include "platform/maps/RouteSearch.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextLayout.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace {
const QGeoCoordinate kHall(31.8316037, 117.31785592);
const QGeoCoordinate kRouteOrigin(31.8216037, 117.30785592);
const QGeoCoordinate kRouteDestination(39.990459, 116.481476);
// Where places are looked for before the member's position is known.
const QGeoCoordinate kSearchFallback(39.990459, 116.471476);
constexpr int kToolBarHeight = 120;
constexpr int kPlacesNearestFirst = 1;

// colour is a CSS colour string and pixels is the font size in pixels.
QLabel *panelLabel(const QString &text, const char *colour, int pixels, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setFont(TextLayout::systemFont(pixels));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return label;
}

QPushButton *panelButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFixedSize(100, 35);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #454545; background: #eeeeee; border: none; font-size: 15px; }"));
    return button;
}
} // namespace

Map_NavController::Map_NavController(QObject *parent)
    : ViewController(parent)
{
}

MapView *Map_NavController::mapView() const
{
    return m_mapView;
}

NaviManager *Map_NavController::naviManager() const
{
    return m_naviManager;
}

NaviViewController *Map_NavController::naviViewController() const
{
    return m_naviViewController;
}

SegmentedControl *Map_NavController::segmented() const
{
    return m_segmented;
}

void Map_NavController::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_search = MapServices::shared()->routeSearch();
    initNaviManager();
    // This comes after initNaviManager because that is where the manager is made.
    m_naviManager->setApiKey(LocationServices::shared()->apiKey());
    auto *share = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("fenxiang"))));
    // The share item runs fenxiang.
    share->setAction(this, [this] { fenxiang(); });
    navigationItem()->setRightBarButtonItem(share);
}

void Map_NavController::initNaviManager()
{
    // The manager is created here, and only if none exists; it is parented to the page.
    if (!m_naviManager)
        m_naviManager = new NaviManager(this);
    connect(m_naviManager, &NaviManager::routeCalculated, this, &Map_NavController::presentNavi);
    // Simulated navigation starts only once the navigation screen is showing.
    connect(m_naviManager, &NaviManager::naviViewControllerPresented, this, [this] { m_naviManager->startEmulatorNavi(); });
    connect(m_naviManager, &NaviManager::error, this, [](const QString &e) { qDebug().noquote() << QStringLiteral("error:{%1}").arg(e); });
    connect(m_naviManager, &NaviManager::routeCalculationFailed, this,
            [](const QString &e) { qDebug().noquote() << QStringLiteral("onCalculateRouteFailure:{%1}").arg(e); });
    connect(m_naviManager, &NaviManager::prompt, this, &Map_NavController::playNaviSound);
    // The manager is always told that no sound is playing.
    m_naviManager->setSoundPlayingQuery([] { return false; });
}

void Map_NavController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Set up once: the page comes back into view each time the navigation screen closes, and a
    // second search would bring that screen straight back.
    if (m_setUp)
        return;
    m_setUp = true;
    createSegmented();
    initMapView();
    initToolBar();
    m_endPoint = kHall;
    m_mapView->addAnnotation(MANaviAnnotationView::annotation(m_endPoint, QStringLiteral("牌馆"), QStringLiteral("这是牌馆1111")));
    m_mapView->setCenterCoordinate(m_endPoint);
    // A driving search from kRouteOrigin to kRouteDestination using the shortest strategy. Its
    // answer goes to routeFound, which presents the navigation screen; that is why this setup runs
    // only once.
    m_search->searchRoute(RouteSearch::Mode::Driving, kRouteOrigin, kRouteDestination, RouteSearch::kShortest, this,
                          [this](const QList<Route> &routes, const QString &error) { routeFound(routes, error); });
}

void Map_NavController::createSegmented()
{
    m_segmented = new SegmentedControl({QStringLiteral("驾车"), QStringLiteral("步行")});
    m_segmented->setObjectName(QStringLiteral("travelMode"));
    m_segmented->setFixedSize(120, 30);
    m_segmented->setSelectedSegmentIndex(0);
    m_segmented->setColours(QColor(27, 122, 52), Qt::white, 15);
    // Each change of mode runs a place search whose keyword is the title of the chosen segment.
    connect(m_segmented, &SegmentedControl::valueChanged, this, &Map_NavController::searchAction);
    navigationItem()->setTitleView(m_segmented);
}

void Map_NavController::initMapView()
{
    if (!m_mapView)
        m_mapView = new MapView(view());
    m_mapView->setGeometry(view()->rect());
    m_mapView->setZoomLevel(14);
    connect(m_mapView, &MapView::userLocationUpdated, this, [this](const QGeoPositionInfo &fix) {
        // Fixes are kept only while the map is updating the location, and they set the centre that
        // searchAction searches around.
        if (m_mapView->isUpdatingLocation())
            m_userLocation = fix;
    });
    connect(m_mapView, &MapView::calloutAccessoryTapped, this, [this](int id) {
        // A tap on a pin's NaviButton makes that pin's coordinate the start for fenxiang; an
        // unknown id leaves the start point unchanged.
        if (const MapAnnotation *pin = m_mapView->annotation(id))
            m_startPoint = pin->coordinate;
    });
    m_mapView->setShowsUserLocation(true);
    m_mapView->show();
    // Resizes of the page view reach eventFilter, which lays out the map and the panel again.
    view()->installEventFilter(this);
}

void Map_NavController::initToolBar()
{
    m_footView = new QWidget(view());
    m_footView->setObjectName(QStringLiteral("footView"));
    m_footView->setAttribute(Qt::WA_StyledBackground);
    m_footView->setStyleSheet(QStringLiteral("#footView { background: white; }"));
    panelLabel(QStringLiteral("这个是牌馆名称"), "#454545", 15, m_footView)->setObjectName(QStringLiteral("name"));
    panelLabel(QStringLiteral("这个是牌馆的地址"), "#707070", 13, m_footView)->setObjectName(QStringLiteral("address"));
    // Two buttons without actions: the page has nothing behind them.
    panelButton(QStringLiteral("@@查看路线"), m_footView)->move(15, 70);
    panelButton(QStringLiteral("@@本机地图"), m_footView)->move(125, 70);
    m_footView->show();
    m_footView->raise();
    // This lays the panel out for the view's current size; later sizes come through eventFilter.
    layoutToolBar();
}

void Map_NavController::layoutToolBar()
{
    const int w = view()->width();
    m_mapView->setGeometry(view()->rect());
    if (!m_footView)
        return;
    // The panel keeps to the bottom of what is seen.
    m_footView->setGeometry(10, view()->height() - kToolBarHeight, w, kToolBarHeight);
    // The labels are found by the object names set in initToolBar.
    m_footView->findChild<QLabel *>(QStringLiteral("name"))->setGeometry(15, 10, w - 25, 25);
    m_footView->findChild<QLabel *>(QStringLiteral("address"))->setGeometry(15, 40, w - 25, 15);
}

bool Map_NavController::eventFilter(QObject *watched, QEvent *event)
{
    // Resizes before initMapView has run are skipped, because layoutToolBar uses the map without
    // checking it.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize && m_mapView)
        layoutToolBar();
    return ViewController::eventFilter(watched, event);
}

void Map_NavController::initNaviViewController()
{
    // The navigation screen is made once; later calls reuse it.
    if (m_naviViewController)
        return;
    m_naviViewController = new NaviViewController(this);
    connect(m_naviViewController, &NaviViewController::closeTapped, this, &Map_NavController::closeNavi);
    connect(m_naviViewController, &NaviViewController::moreTapped, this, [this] {
        // This toggles the mode: 1 becomes 0, and any other value becomes 1.
        m_naviViewController->setViewShowMode(m_naviViewController->viewShowMode() == 1 ? 0 : 1);
    });
    connect(m_naviViewController, &NaviViewController::turnIndicatorTapped, m_naviManager, &NaviManager::readNaviInfoManual);
}

void Map_NavController::presentNavi()
{
    initNaviViewController();
    // This is reached from the manager's routeCalculated signal, from routeFound and from
    // fenxiang. The screen is presented over this page with animation.
    m_naviManager->presentNaviViewController(m_naviViewController, this, true);
}

void Map_NavController::searchAction(int index)
{
    // Until a fix has been kept, the search is centred on kSearchFallback.
    const QGeoCoordinate around = m_userLocation.isValid() ? m_userLocation.coordinate() : kSearchFallback;
    m_search->searchPlaces(around, m_segmented->titleForSegmentAtIndex(index), kPlacesNearestFirst, this,
                           [this](const QList<RoutePlace> &places, const QString &error) { placesFound(places, error); });
}

void Map_NavController::placesFound(const QList<RoutePlace> &places, const QString &error)
{
    if (!error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("SearchError:{%1}").arg(error);
        return;
    }
    // An empty answer leaves the previous pins on the map.
    if (places.isEmpty())
        return;
    // The new pins replace the tracked ones; the hall pin is not tracked, so it stays.
    for (const int id : std::as_const(m_poiAnnotations))
        m_mapView->removeAnnotation(id);
    m_poiAnnotations.clear();
    for (const RoutePlace &place : places) {
        const int id = m_mapView->addAnnotation(MANaviAnnotationView::annotation(place.coordinate, place.name, place.address));
        // A pin the map refused (id -1) is not tracked.
        if (id != -1)
            m_poiAnnotations.append(id);
    }
    showPOIAnnotations();
}

void Map_NavController::showPOIAnnotations()
{
    // A single pin is centred; several pins make the map fit them all.
    if (m_poiAnnotations.size() == 1)
        m_mapView->setCenterCoordinate(m_mapView->annotation(m_poiAnnotations.first())->coordinate);
    else
        m_mapView->showAnnotations(m_poiAnnotations);
}

void Map_NavController::routeFound(const QList<Route> &routes, const QString &error)
{
    if (!error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("SearchError:{%1}").arg(error);
        return;
    }
    if (routes.isEmpty())
        return;
    qDebug() << "driving route" << routes.first().distance << "m, routes:" << routes.size();
    presentNavi();
    // presentNavi must come first, because it is what creates m_naviViewController; only the first
    // route is shown.
    m_naviViewController->showRoute(routes.first());
}

void Map_NavController::fenxiang()
{
    // No pin's "导航" was tapped: there is nowhere to start from.
    if (!m_startPoint)
        return;
    // One start, one end, no waypoints, fastest strategy. presentNavi here shows the screen at
    // once, and routeCalculated calls it again when the route is ready.
    m_naviManager->calculateDriveRoute({*m_startPoint}, {m_endPoint}, {}, RouteSearch::kFastest);
    presentNavi();
}

void Map_NavController::playNaviSound(const QString &text, int soundType)
{
    qDebug().noquote() << QStringLiteral("playNaviSoundString:{%1:%2}").arg(soundType).arg(text);
    // The prompt text is only logged; only kSoundTone makes a sound, the manoeuvre tone.
    if (soundType == NaviManager::kSoundTone)
        SystemSound::shared()->playSystemSound(SystemSound::kManoeuvreTone);
}

void Map_NavController::closeNavi()
{
    // Guidance stops before the screen is dismissed.
    m_naviManager->stopNavi();
    m_naviManager->dismissNaviViewController(true);
}

void Map_NavController::didClose()
{
    // Locating and navigation end with the page.
    if (m_naviManager)
        m_naviManager->stopNavi();
    if (m_mapView)
        m_mapView->setShowsUserLocation(false);
}
