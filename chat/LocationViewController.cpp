/*
 * Runs the map screen in one of two modes fixed at construction: send mode from the default
 * constructor, show mode from the coordinate constructor. In send mode each user-location fix from
 * the MapView is reverse-geocoded, and the reply sets m_addressString and moves the map through
 * removeToLocation. removeToLocation also stores m_current, enables the send button and replaces
 * the single pin. sendLocation hands m_current and the address to the delegate and leaves the
 * screen, and didClose stops user-location tracking.
 */
#include "chat/LocationViewController.h"

#include "platform/kits/LocationServices.h"
#include "platform/kits/LocationSource.h"
#include "platform/maps/MapServices.h"
#include "platform/maps/MapView.h"
#include "platform/maps/ReverseGeocoder.h"
#include "platform/maps/SampleGeography.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationItem.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {
// Latitude and longitude span, in degrees, of the region shown around a position.
constexpr double kSpan = 0.01;
// Minimum movement between reported fixes, passed to MapView::setDistanceFilter in send mode.
constexpr double kDistanceFilter = 5;
} // namespace

LocationViewController::LocationViewController(QObject *parent)
    : ViewController(parent)
{
}

// Show mode: m_isSendLocation is false, so viewDidLoad shows the given position and builds no send
// button.
LocationViewController::LocationViewController(const QGeoCoordinate &location, QObject *parent)
    : ViewController(parent)
    , m_isSendLocation(false)
    , m_current(location)
{
}

MapView *LocationViewController::mapView() const
{
    return m_mapView;
}

BarButtonItem *LocationViewController::sendButton() const
{
    return m_send;
}

void LocationViewController::viewDidLoad()
{
    setTitle(Localization::text("location.messageType"));
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);

    // The map fills the whole view with no margins.
    m_mapView = new MapView(view());
    m_mapView->setObjectName(QStringLiteral("mapView"));
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_mapView);

    // Send mode wires the fix and failure signals before locating starts; the send button stays
    // disabled until removeToLocation shows a usable position.
    if (m_isSendLocation) {
        m_mapView->setDistanceFilter(kDistanceFilter);
        connect(m_mapView, &MapView::userLocationUpdated, this, &LocationViewController::userLocationUpdated);
        connect(m_mapView, &MapView::userLocationFailed, this, &LocationViewController::locatingFailed);
        m_send = new BarButtonItem(Localization::text("send"));
        m_send->setEnabled(false);
        m_send->setAction(this, [this] { sendLocation(); });
        navigationItem()->setRightBarButtonItem(m_send);
        startLocation();
        m_mapView->setShowsUserLocation(true);
    } else {
        // Show mode centres on the given position at once; an unusable one leaves the map as it
        // is.
        removeToLocation(m_current);
    }
}

void LocationViewController::startLocation()
{
    // Each new round of locating disables send again until a position is shown.
    if (m_send)
        m_send->setEnabled(false);
    // With location services off the map's source fails at once and the failure path takes the
    // indicator down again.
    showHudInView(view(), Localization::text("location.ongoning"));
}

void LocationViewController::userLocationUpdated(const QGeoPositionInfo &fix)
{
    const QGeoCoordinate at = fix.coordinate();
    // The lambda captures the fix, so the reply is applied to the position it was asked for and
    // not to whatever m_current holds by then.
    MapServices::shared()->reverseGeocoder()->reverseGeocode(
        at, this, [this, at](const QList<Placemark> &placemarks, const QString &error) {
            // A name counts only with no error and at least one placemark; otherwise name stays
            // empty.
            const QString name = error.isEmpty() && !placemarks.isEmpty() ? placemarks.first().name : QString();
            if (!name.isEmpty()) {
                m_addressString = name;
                m_addressIsCoordinates = false;
            } else if (SampleGeography::isUsable(at) && (m_addressString.isEmpty() || m_addressIsCoordinates)) {
                // Where the geocoder knows no place the fix itself is the address, so the place
                // can still be sent; a name found before is kept with its position.
                m_addressString = at.toString(QGeoCoordinate::DegreesWithHemisphere);
                m_addressIsCoordinates = true;
            } else {
                // Nothing changes here: the fix is unusable, or an address with a name exists and
                // no new name came. A first unnamed fix thus gives a coordinate address, a later
                // named fix replaces it, and a further unnamed fix leaves that name and its pin in
                // place.
                return;
            }
            // The map and pin follow the fix only when the address was just set.
            removeToLocation(at);
        });
}

void LocationViewController::locatingFailed(const LocationError &error)
{
    hideHud();
    // Only a refused permission is shown to the member; other failures just take the indicator
    // down.
    if (error.code != QGeoPositionInfoSource::AccessError)
        return;
    (new AlertView(QString(), error.recoverySuggestion, Localization::text("ok"), {}))->show();
}

void LocationViewController::removeToLocation(const QGeoCoordinate &coordinate)
{
    // The indicator goes down whether or not the position is shown.
    hideHud();
    // A received position may be anything: one the map cannot show is not shown at all.
    if (!SampleGeography::isUsable(coordinate))
        return;
    m_current = coordinate;
    m_mapView->setRegion(coordinate, kSpan, kSpan);
    // Show mode has no send button.
    if (m_send)
        m_send->setEnabled(true);
    createAnnotationWithCoords(coordinate);
}

void LocationViewController::createAnnotationWithCoords(const QGeoCoordinate &coordinate)
{
    // Never more than one pin: the old one goes before the new one comes.
    if (m_annotation != -1)
        m_mapView->removeAnnotation(m_annotation);
    // The returned id is kept so the next call can remove this pin.
    m_annotation = m_mapView->addAnnotation({coordinate, QString(), QString(), nullptr, false});
}

void LocationViewController::sendLocation()
{
    // delegate() is null once the delegate object is gone; the screen closes either way.
    if (LocationViewDelegate *receiver = delegate())
        receiver->sendLocationLatitude(m_current.latitude(), m_current.longitude(), m_addressString);
    popToScreenBelow();
}

void LocationViewController::backPage()
{
    popToScreenBelow();
}

void LocationViewController::didClose()
{
    // Locating ends with the screen.
    if (m_mapView)
        m_mapView->setShowsUserLocation(false);
}
