#pragma once

#include <QString>

// A point picked on the map page, its texts exactly as the page sent them: `lat` is the first
// part of its "lnglat", read as the latitude, `lot` the second, read as the longitude.
struct MapPointRecord {
    QString address;
    QString lat;
    QString lot;
};
