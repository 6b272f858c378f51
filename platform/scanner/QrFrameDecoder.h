#pragma once

#include "platform/scanner/QrCodeReader.h"

#include <QFutureWatcher>
#include <QObject>

#include <functional>

// Reads pictures on a worker thread, one at a time: a picture offered while one is being read
// is dropped, so a camera's stream never queues up. Results come back on this object's thread
// only while it lives.
class QrFrameDecoder : public QObject {
    Q_OBJECT
public:
    explicit QrFrameDecoder(QObject *parent = nullptr);
    ~QrFrameDecoder() override;

    // False (and nothing read) while another picture is being read.
    bool offer(const QImage &image);
    // The same for a picture file, loaded on the worker too; one that cannot be read (not a
    // picture, cut short) gives no result.
    bool offerFile(const QString &path);
    bool isBusy() const { return m_busy; }
    // Forgets the picture being read: its results are dropped.
    void cancel();

Q_SIGNALS:
    void decoded(const QList<QrCodeResult> &results);

private:
    bool run(std::function<QList<QrCodeResult>()> work);

    QFutureWatcher<QList<QrCodeResult>> *m_watcher = nullptr;
    bool m_busy = false;
};
