/*
 * Draws tiles of the rounded zoom level scaled to the fractional zoom, and fetches those not in
 * memory: the disk cache first on a worker thread, then the network, with decoding and the cache
 * write also on a worker. m_pending holds an address from its first fetch until a successful
 * store, so later frames start no second fetch; store() adds the image to the memory table and
 * emits changed().
 */
#include "platform/maps/TileMapSource.h"

#include "platform/foundation/AppPaths.h"
#include "platform/maps/MapProjection.h"
#include "platform/net/HttpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QPainter>
#include <QtConcurrent>

#include <cmath>

namespace {
constexpr int kMaxTileZoom = 19;
// Tiles kept in memory; beyond it the oldest go (they are on disk).
constexpr int kMemoryTiles = 256;
} // namespace

TileMapSource::TileMapSource(const QString &urlTemplate, QObject *parent)
    : MapSource(parent)
    , m_template(urlTemplate)
{
}

bool TileMapSource::isTemplate(const QString &text)
{
    return text.contains(QLatin1String("{z}")) && text.contains(QLatin1String("{x}")) && text.contains(QLatin1String("{y}"));
}

QUrl TileMapSource::tileUrl(const QString &urlTemplate, int z, int x, int y)
{
    // A zoom or row outside the pyramid gives an empty address, which draw() skips.
    if (z < 0 || z > kMaxTileZoom)
        return {};
    const int count = 1 << z;
    if (y < 0 || y >= count)
        return {};
    // Columns wrap, negatives included: at z 2 (4 columns) x -1 becomes ((-1 % 4) + 4) % 4 = 3.
    x = ((x % count) + count) % count;
    QString text = urlTemplate;
    text.replace(QLatin1String("{z}"), QString::number(z));
    text.replace(QLatin1String("{x}"), QString::number(x));
    text.replace(QLatin1String("{y}"), QString::number(y));
    const QUrl url(text, QUrl::StrictMode);
    // Only a valid http or https address is returned; any other scheme gives an empty QUrl.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) ? url : QUrl();
}

QString TileMapSource::cachePath(const QUrl &url)
{
    // The file name is the 40-digit hex SHA-1 of the encoded address.
    const QByteArray hash = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex();
    return AppPaths::cachesPath() + QStringLiteral("/maptiles/") + QString::fromLatin1(hash) + QStringLiteral(".tile");
}

void TileMapSource::draw(QPainter &painter, const QRectF &world, double zoom)
{
    drawGrid(painter, world, zoom);
    const int z = std::clamp(int(std::round(zoom)), 0, kMaxTileZoom);
    // Tiles come from the nearest whole zoom, scaled by the rest: zoom 15.4 uses z 15 at 2^0.4,
    // about 1.32 times kTileSize.
    const double scale = std::exp2(zoom - z);
    const double tile = MapProjection::kTileSize * scale;
    const int count = 1 << z;
    // Tiles that overlap the view; one merely touching its right or bottom edge does not.
    const int firstX = int(std::floor(world.left() / tile)), lastX = int(std::ceil(world.right() / tile)) - 1;
    const int firstY = std::max(0, int(std::floor(world.top() / tile)));
    const int lastY = std::min(count - 1, int(std::ceil(world.bottom() / tile)) - 1);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            const QUrl url = tileUrl(m_template, z, x, y);
            if (url.isEmpty())
                continue;
            const auto it = m_tiles.constFind(url);
            if (it == m_tiles.constEnd()) {
                fetch(url);
                continue;
            }
            // A wrapped tile is drawn at its unwrapped column, so the world repeats sideways.
            painter.drawImage(QRectF(x * tile - world.left(), y * tile - world.top(), tile, tile), *it);
        }
    }
}

void TileMapSource::fetch(const QUrl &url)
{
    if (m_pending.contains(url))
        return;
    m_pending.insert(url);
    const QString path = cachePath(url);
    // The disk first, on a worker; the network only for a tile never fetched.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, url] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        // A null image means the cache file is absent or unreadable; only then is the network
        // asked and m_requests counted.
        if (!image.isNull()) {
            store(url, image);
            return;
        }
        ++m_requests;
        HttpClient::shared()->get(
            url, this,
            [this, url](const QByteArray &body) {
                auto *decoder = new QFutureWatcher<QImage>(this);
                connect(decoder, &QFutureWatcherBase::finished, this, [this, decoder, url] {
                    decoder->deleteLater();
                    store(url, decoder->result());
                });
                const QString path = cachePath(url);
                decoder->setFuture(QtConcurrent::run([body, path] {
                    QImage image;
                    // Only an answer that decodes is kept, so a server error page never
                    // becomes a tile.
                    if (image.loadFromData(body)) {
                        QDir().mkpath(QFileInfo(path).absolutePath());
                        QFile file(path);
                        if (file.open(QIODevice::WriteOnly))
                            file.write(body);
                    }
                    return image;
                }));
            },
            [url](const HttpError &error) {
                // Stays pending: a tile that failed is not asked for again at every frame.
                qWarning("maps: tile %s failed: %s", qPrintable(url.toDisplayString()), qPrintable(error.description));
            });
    });
    watcher->setFuture(QtConcurrent::run([path] { return QImage(path); }));
}

void TileMapSource::store(const QUrl &url, const QImage &image)
{
    // A null image leaves the address pending, so a download that did not decode is not asked for
    // again either.
    if (image.isNull())
        return;
    m_pending.remove(url);
    // When the table is full, the entry begin() gives is removed before the insert.
    if (m_tiles.size() >= kMemoryTiles)
        m_tiles.erase(m_tiles.begin());
    m_tiles.insert(url, image);
    Q_EMIT changed();
}
