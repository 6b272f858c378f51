#pragma once

#include <QGeoCoordinate>
#include <QPointer>
#include <QString>
#include <QWidget>

// A pin on a map view. Its callout shows the title and subtitle, with `leftAccessory` (owned by
// the view once the pin is added) on the callout's left.
struct MapAnnotation {
    QGeoCoordinate coordinate;
    QString title;
    QString subtitle;
    QPointer<QWidget> leftAccessory;
    bool canShowCallout = true;
};
