#pragma once

#include "chat/LocationViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QObject>
#include <QPointer>
#include <QString>

#include <concepts>

class BarButtonItem;
class MapView;
struct LocationError;

// The chat's map screen. Send mode finds the member, shows the position with one pin and, once
// its address is known, "send" hands latitude, longitude and address to the delegate. Show
// mode shows a received position with its pin, and sends nothing.
//
//     auto *location = new LocationViewController;        // send mode
//     location->setDelegate(chat);
//     auto *shown = new LocationViewController(coordinate); // show mode
class LocationViewController : public ViewController {
    Q_OBJECT
public:
    explicit LocationViewController(QObject *parent = nullptr);
    // initWithLocation:
    explicit LocationViewController(const QGeoCoordinate &location, QObject *parent = nullptr);

    // The position goes to `delegate` while it lives; the screen does not keep it alive.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, LocationViewDelegate>
    void setDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }
    LocationViewDelegate *delegate() const { return m_delegateLifetime ? m_delegate : nullptr; }

    bool isSendLocation() const { return m_isSendLocation; }
    QGeoCoordinate currentLocationCoordinate() const { return m_current; }
    QString addressString() const { return m_addressString; }
    MapView *mapView() const;
    // The send button (send mode only).
    BarButtonItem *sendButton() const;

    void sendLocation();
    void backPage();

protected:
    void viewDidLoad() override;
    void didClose() override;

private:
    void startLocation();
    void userLocationUpdated(const QGeoPositionInfo &fix);
    void locatingFailed(const LocationError &error);
    void removeToLocation(const QGeoCoordinate &coordinate);
    void createAnnotationWithCoords(const QGeoCoordinate &coordinate);

    bool m_isSendLocation = true;
    QGeoCoordinate m_current;
    QString m_addressString;
    // The address is the fix's coordinates: no place was known there.
    bool m_addressIsCoordinates = false;
    QPointer<MapView> m_mapView;
    QPointer<BarButtonItem> m_send;
    int m_annotation = -1;
    QPointer<QObject> m_delegateLifetime;
    LocationViewDelegate *m_delegate = nullptr;
};
