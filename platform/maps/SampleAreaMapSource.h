#pragma once

#include "platform/maps/MapSource.h"
#include "platform/maps/SampleGeography.h"

#include <memory>

// The offline map: the sample area's roads and places over the grid.
class SampleAreaMapSource : public MapSource {
    Q_OBJECT
public:
    explicit SampleAreaMapSource(QObject *parent = nullptr);

    void draw(QPainter &painter, const QRectF &world, double zoom) override;

private:
    std::shared_ptr<const SampleGeography> m_geography;
};
