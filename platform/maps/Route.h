#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QString>

// One manoeuvre of a route: follow `road` for `distance` metres along `path`, then turn.
struct RouteStep {
    enum class Turn { Start, Straight, Left, Right, Arrive };
    QString road;
    Turn turn = Turn::Straight;   // the manoeuvre that begins this step
    double distance = 0;          // metres
    QList<QGeoCoordinate> path;
    QString instruction;
};

// A route from the search: the whole line, its steps, metres and seconds.
struct Route {
    QList<QGeoCoordinate> path;
    QList<RouteStep> steps;
    double distance = 0;
    double duration = 0;
};

// A place found by a search near a point.
struct RoutePlace {
    QString name;
    QString address;
    QGeoCoordinate coordinate;
    double distance = 0;
};
