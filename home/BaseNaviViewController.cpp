/*
 * The base route screen. In viewDidLoad it builds, in this order, a white view with a title label
 * and a back button, a map view, a navigation manager and the shared speech synthesizer. Most of
 * the manager's signals are only logged. Route success and presentation go to virtual hooks, and
 * prompts go to playNaviSound, which plays a system tone for one sound type and speaks every
 * other. returnAction pops the screen, then clears the map's user location, annotations, overlays
 * and connections.
 */
#include "home/BaseNaviViewController.h"

#include "platform/kits/SpeechSynthesizer.h"
#include "platform/kits/SystemSound.h"
#include "platform/maps/MapView.h"
#include "platform/maps/NaviManager.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"

#include <QDebug>
#include <QLabel>
#include <QPalette>
#include <QWidget>

BaseNaviViewController::BaseNaviViewController(QObject *parent)
    : ViewController(parent)
{
}

BaseNaviViewController::~BaseNaviViewController() = default;

MapView *BaseNaviViewController::mapView() const
{
    return m_mapView;
}

NaviManager *BaseNaviViewController::naviManager() const
{
    return m_naviManager;
}

SpeechSynthesizer *BaseNaviViewController::vocaloSpeechSynthesizer() const
{
    return m_speech;
}

void BaseNaviViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // Without autofill the palette's Window colour is not painted, and the white background would
    // not show.
    view()->setAutoFillBackground(true);
    QPalette palette = view()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view()->setPalette(palette);
    // title() is read once, at load, so a title set later is not shown in the bar.
    initTitle(title());
    initBaseNavigationBar();
    initMapView();
    initNaviManager();
    initVocaloSpeech();
}

void BaseNaviViewController::initTitle(const QString &title)
{
    auto *label = new PlainLabel(title);
    label->setObjectName(QStringLiteral("titleLabel"));
    // The label draws white text on a transparent background, so it needs a dark bar behind it.
    label->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    label->adjustSize();
    navigationItem()->setTitleView(label);
}

void BaseNaviViewController::initBaseNavigationBar()
{
    auto *back = new BarButtonItem(QStringLiteral("Back"));
    back->setAction(this, [this] { returnAction(); });
    navigationItem()->setLeftBarButtonItem(back);
}

void BaseNaviViewController::initMapView()
{
    // The map is made once; a later call only resizes and re-zooms the existing one.
    if (!m_mapView)
        m_mapView = new MapView(view());
    // The geometry comes from the view's rect at this moment, and no layout manages the map
    // afterwards.
    m_mapView->setGeometry(view()->rect());
    m_mapView->setZoomLevel(13);
}

void BaseNaviViewController::initNaviManager()
{
    if (!m_naviManager)
        m_naviManager = new NaviManager(this);
    NaviManager *manager = m_naviManager;
    // Every connection uses the screen as its context, so it drops when the screen is destroyed.
    connect(manager, &NaviManager::error, this, [](const QString &e) { qDebug().noquote() << QStringLiteral("error:{%1}").arg(e); });
    connect(manager, &NaviManager::naviViewControllerPresented, this, [this] {
        qDebug("naviManagerDidPresentNaviViewController");
        naviManagerDidPresentNaviViewController();
    });
    connect(manager, &NaviManager::naviViewControllerDismissed, this, [] { qDebug("naviManagerDidDismissNaviViewController"); });
    connect(manager, &NaviManager::routeCalculated, this, [this] {
        qDebug("naviManagerOnCalculateRouteSuccess");
        naviManagerOnCalculateRouteSuccess();
    });
    connect(manager, &NaviManager::routeCalculationFailed, this,
            [](const QString &e) { qDebug().noquote() << QStringLiteral("onCalculateRouteFailure:{%1}").arg(e); });
    connect(manager, &NaviManager::rerouteNeeded, this, [] { qDebug("naviManagerNeedRecalculateRouteForYaw"); });
    connect(manager, &NaviManager::naviStarted, this, [] { qDebug("didStartNavi"); });
    connect(manager, &NaviManager::emulatorNaviEnded, this, [] { qDebug("naviManagerDidEndEmulatorNavi"); });
    connect(manager, &NaviManager::arrivedDestination, this, [] { qDebug("naviManagerOnArrivedDestination"); });
    connect(manager, &NaviManager::trafficStatusesUpdated, this, [] { qDebug("naviManagerOnUpdateTrafficStatuses"); });
    // Connected to the virtual method, so a subclass's override receives every prompt.
    connect(manager, &NaviManager::prompt, this, &BaseNaviViewController::playNaviSound);
    // The manager never waits for the voice on this screen's account.
    manager->setSoundPlayingQuery([] { return false; });
}

void BaseNaviViewController::initVocaloSpeech()
{
    if (!m_speech)
        m_speech = SpeechSynthesizer::shared();
    // Every finished signal is logged as "Speak Error", whatever its code.
    connect(m_speech, &SpeechSynthesizer::finished, this, [](int code, const QString &description) {
        qDebug().noquote() << QStringLiteral("Speak Error:{%1:%2}").arg(code).arg(description);
    });
}

// Empty hooks; subclasses add their own behaviour after calling the base.
void BaseNaviViewController::naviManagerOnCalculateRouteSuccess() {}

void BaseNaviViewController::naviManagerDidPresentNaviViewController() {}

void BaseNaviViewController::playNaviSound(const QString &text, int soundType)
{
    qDebug().noquote() << QStringLiteral("playNaviSoundString:{%1:%2}").arg(soundType).arg(text);
    // Tone prompts return early, so their text is logged but never spoken.
    if (soundType == NaviManager::kSoundTone) {
        SystemSound::shared()->playSystemSound(SystemSound::kManoeuvreTone);
        return;
    }
    // The voice takes calls from any thread and queues them to its own.
    if (m_speech)
        m_speech->speak(text);
}

void BaseNaviViewController::returnAction()
{
    // The screen is popped only when it sits in a navigation stack, but the map is cleared either
    // way.
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    clearMapView();
}

void BaseNaviViewController::clearMapView()
{
    if (!m_mapView)
        return;
    m_mapView->setShowsUserLocation(false);
    m_mapView->removeAllAnnotations();
    m_mapView->removeAllOverlays();
    // Drops every connection from the map to this screen; the map itself stays as a child of the
    // view.
    disconnect(m_mapView, nullptr, this, nullptr);
}
