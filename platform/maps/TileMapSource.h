#pragma once

#include "platform/maps/MapSource.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QUrl>

// Map tiles from a server, named by a "{z}/{x}/{y}" address template (the "MapTileUrl"
// setting). Each tile is fetched once through HttpClient and kept on disk under the caches
// folder by the hash of its address; reading and decoding run off the UI thread. Missing tiles
// show the grid.
class TileMapSource : public MapSource {
    Q_OBJECT
public:
    explicit TileMapSource(const QString &urlTemplate, QObject *parent = nullptr);

    void draw(QPainter &painter, const QRectF &world, double zoom) override;

    // The address of one tile; x wraps round the world, an out-of-range y or zoom gives an
    // invalid address.
    static QUrl tileUrl(const QString &urlTemplate, int z, int x, int y);
    static QString cachePath(const QUrl &url);
    // A template holds all three of "{z}", "{x}" and "{y}".
    static bool isTemplate(const QString &text);

    int requestCount() const { return m_requests; }

private:
    void fetch(const QUrl &url);
    void store(const QUrl &url, const QImage &image);

    QString m_template;
    QHash<QUrl, QImage> m_tiles;
    // Asked for and not (or no longer) in memory; a tile that failed stays here.
    QSet<QUrl> m_pending;
    int m_requests = 0;
};
