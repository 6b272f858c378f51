#pragma once

#include "platform/scanner/ScannerStyle.h"

#include <QPixmap>
#include <QRect>
#include <QWidget>

class QLabel;
class Timer;

// The scan frame over the camera picture: the dimmed surround, the frame line, the corner
// marks, the moving scan line while scanning, and "相机启动中" while the camera starts.
class ScanFrameView : public QWidget {
    Q_OBJECT
public:
    explicit ScanFrameView(QWidget *parent = nullptr);

    void setStyle(const ScannerStyle &style);
    const ScannerStyle &style() const { return m_style; }

    // The frame for a view of `size` under `style`.
    static QRect scanRect(const QSize &size, const ScannerStyle &style);
    QRect scanRect() const { return scanRect(size(), m_style); }

    void setStarting(bool starting);
    bool isStarting() const;
    // The scan line runs only while scanning and this view is shown.
    void setScanning(bool scanning);
    bool isScanning() const { return m_scanning; }
    // The scan line's offset from the frame's top.
    int lineOffset() const { return m_lineOffset; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateAnimation();
    void step();

    ScannerStyle m_style;
    QLabel *m_startingLabel;
    Timer *m_animation;
    QPixmap m_line;
    bool m_scanning = false;
    int m_lineOffset = 0;
};
