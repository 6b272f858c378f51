#include "platform/scanner/QrFrameDecoder.h"

#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

QrFrameDecoder::QrFrameDecoder(QObject *parent)
    : QObject(parent)
{
}

QrFrameDecoder::~QrFrameDecoder() = default;

bool QrFrameDecoder::offer(const QImage &image)
{
    // The worker gets its own copy of the picture and nothing of this object.
    return run([image] { return QrCodeReader::read(image); });
}

bool QrFrameDecoder::offerFile(const QString &path)
{
    return run([path] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        return QrCodeReader::read(reader.read());
    });
}

bool QrFrameDecoder::run(std::function<QList<QrCodeResult>()> work)
{
    if (m_busy)
        return false;
    m_busy = true;
    // A watcher per picture: cancel() drops it, and with it the late answer.
    m_watcher = new QFutureWatcher<QList<QrCodeResult>>(this);
    auto *watcher = m_watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const QList<QrCodeResult> results = watcher->result();
        watcher->deleteLater();
        if (watcher != m_watcher)
            return;
        m_watcher = nullptr;
        m_busy = false;
        Q_EMIT decoded(results);
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
    return true;
}

void QrFrameDecoder::cancel()
{
    if (!m_watcher)
        return;
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
    m_busy = false;
}
