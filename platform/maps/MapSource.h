#pragma once

#include <QObject>
#include <QRectF>

class QPainter;

// What a map view draws under its pins and routes. `draw` paints the world pixels `world` at
// `zoom` onto the painter, whose origin is the view's top left.
class MapSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void draw(QPainter &painter, const QRectF &world, double zoom) = 0;

    // The grid every source draws where it has nothing else: one line per tile.
    static void drawGrid(QPainter &painter, const QRectF &world, double zoom);

Q_SIGNALS:
    // New content arrived (a tile): views showing it redraw.
    void changed();
};
