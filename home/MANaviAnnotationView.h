#pragma once

#include "platform/maps/MapAnnotation.h"

// A pin whose callout holds a NaviButton (44 × 74) on its left; the map reports a tap on it
// as calloutAccessoryTapped.
class MANaviAnnotationView {
public:
    MANaviAnnotationView() = delete;

    static MapAnnotation annotation(const QGeoCoordinate &coordinate, const QString &title, const QString &subtitle);
};
