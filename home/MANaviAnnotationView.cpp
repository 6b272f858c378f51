/*
 * Builds a map pin at the coordinate, with a new 44 × 74 NaviButton as its callout accessory.
 */
#include "home/MANaviAnnotationView.h"

#include "home/NaviButton.h"

MapAnnotation MANaviAnnotationView::annotation(const QGeoCoordinate &coordinate, const QString &title, const QString &subtitle)
{
    auto *button = new NaviButton;
    button->setFixedSize(44, 74);
    return MapAnnotation{coordinate, title, subtitle, button, true};
}
