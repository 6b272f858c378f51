#pragma once

#include "platform/maps/Route.h"

#include <QString>

// Where the member stands on the route, as the navigation screen shows it.
struct NaviInfo {
    QString currentRoad;
    QString nextRoad;
    RouteStep::Turn turn = RouteStep::Turn::Straight;
    double distanceToTurn = 0;     // metres
    double remainingDistance = 0;  // metres
    double remainingTime = 0;      // seconds
};
