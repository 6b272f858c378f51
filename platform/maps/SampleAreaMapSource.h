#pragma once

#include "platform/maps/MapSource.h"
#include "platform/maps/SampleGeography.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

// The offline map: the sample area's roads and places over the grid, named from zoom 14 on.
// Names never cover each other or a road not their own: a place's name takes a side of its
// point that is free, a road's name a free place along its road; one with none is left out.
class SampleAreaMapSource : public MapSource {
    Q_OBJECT
public:
    struct Label {
        QString text;
        QRectF box;             // in the view, as drawn
        qsizetype road = -1;    // the named road's index in the geography; -1 for a place
    };

    explicit SampleAreaMapSource(QObject *parent = nullptr);

    void draw(QPainter &painter, const QRectF &world, double zoom) override;
    // The names the last draw placed.
    const QList<Label> &labels() const { return m_labels; }

private:
    std::shared_ptr<const SampleGeography> m_geography;
    QList<Label> m_labels;
};
