/*
 * Draws the scan frame over the camera picture and moves a scan line through it. The frame
 * rectangle is worked out from the view's size and the style alone, so painting, the line's steps
 * and the starting label's geometry each ask scanRect() afresh. A timer advances the line's offset
 * only while scanning is on, the style uses the Line animation and the view is shown. setScanning,
 * showEvent and hideEvent all go through updateAnimation to start or stop that timer. Each tick
 * repaints only the frame.
 */
#include "platform/scanner/ScanFrameView.h"

#include "platform/foundation/Timer.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
// With 2 points every 20 ms, the line moves 100 points a second.
constexpr int kStepMs = 20;
constexpr int kStepPoints = 2;
} // namespace

ScanFrameView::ScanFrameView(QWidget *parent)
    : QWidget(parent)
    , m_startingLabel(new PlainLabel(QStringLiteral("相机启动中"), this))
    , m_animation(new Timer(this))
{
    // Touches pass through to the widgets beneath, since this view only draws.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_startingLabel->setObjectName(QStringLiteral("cameraStarting"));
    m_startingLabel->setAlignment(Qt::AlignCenter);
    m_startingLabel->setStyleSheet(QStringLiteral("color: white; font-size: 15px; background: transparent;"));
    m_startingLabel->hide();
    m_animation->setInterval(kStepMs);
    connect(m_animation, &Timer::timeout, this, &ScanFrameView::step);
    // Applies the default style, so the line image and the label's geometry are set before any
    // setStyle call.
    setStyle(m_style);
}

void ScanFrameView::setStyle(const ScannerStyle &style)
{
    m_style = style;
    m_line = ImageLibrary::named(style.animationImage);
    m_startingLabel->setGeometry(scanRect());
    update();
}

QRect ScanFrameView::scanRect(const QSize &size, const ScannerStyle &style)
{
    // Example: a 375×667 view with the default style has margin 60, width 255, height 255 and top
    // 333.5 − 127.5 − 44 = 162, giving (60, 162, 255, 255).
    const int margin = int(style.xScanRetangleOffset);
    const int width = size.width() - 2 * margin;
    const int height = style.whRatio == 1 ? width : int(width / style.whRatio);
    const int top = int(size.height() / 2.0 - height / 2.0 - style.centerUpOffset);
    return QRect(margin, top, width, height);
}

void ScanFrameView::setStarting(bool starting)
{
    m_startingLabel->setVisible(starting);
}

bool ScanFrameView::isStarting() const
{
    // Uses isHidden rather than isVisible, so the answer follows setStarting even while this view
    // or its parent is not shown.
    return !m_startingLabel->isHidden();
}

void ScanFrameView::setScanning(bool scanning)
{
    m_scanning = scanning;
    // The line goes back to the frame's top whenever scanning is switched on or off.
    m_lineOffset = 0;
    updateAnimation();
    update();
}

void ScanFrameView::updateAnimation()
{
    const bool run = m_scanning && m_style.anmiationStyle == ScannerStyle::Animation::Line && isVisible();
    if (run && !m_animation->isActive())
        m_animation->start();
    else if (!run)
        m_animation->stop();
}

void ScanFrameView::step()
{
    const QRect frame = scanRect();
    m_lineOffset += kStepPoints;
    // With a 255-high frame, the offset climbs 0, 2, … 252. The next step gives 254, which exceeds
    // 253, so it wraps to 0.
    if (m_lineOffset > frame.height() - 2)
        m_lineOffset = 0;
    // Repaints only the frame, grown by one pixel on each side to cover the frame line.
    update(frame.adjusted(-1, -1, 1, 1));
}

void ScanFrameView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The frame depends on the view's size, so the label is moved along with it.
    m_startingLabel->setGeometry(scanRect());
}

void ScanFrameView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stops the timer while hidden, so a hidden view does not repaint every 20 ms.
    updateAnimation();
}

void ScanFrameView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void ScanFrameView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect frame = scanRect();

    QPainterPath surround;
    // Both rectangles go in one path. QPainterPath's default odd-even fill leaves the frame as a
    // hole, so only the surround is dimmed.
    surround.addRect(rect());
    surround.addRect(frame);
    painter.fillPath(surround, m_style.notRecoginitonArea);

    if (m_style.isNeedShowRetangle) {
        painter.setPen(QPen(m_style.colorRetangleLine, 1));
        // Inset by half a pixel so the 1-pixel pen falls on whole pixels along the frame's edge.
        painter.drawRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    // Corner marks: an arm along each edge from every corner, inside, on or outside the edge.
    const qreal thick = m_style.photoframeLineW;
    const qreal armW = m_style.photoframeAngleW;
    const qreal armH = m_style.photoframeAngleH;
    qreal shift = 0;
    switch (m_style.photoframeAngleStyle) {
    // With the default 4-point thickness, Outer moves the marks out by 2 + 1.33 ≈ 3.33 points. On
    // centres them on the edge, and Inner leaves them inside.
    case ScannerStyle::CornerStyle::Outer: shift = thick / 2 + thick / 3; break;
    case ScannerStyle::CornerStyle::On: shift = thick / 2; break;
    case ScannerStyle::CornerStyle::Inner: shift = 0; break;
    }
    const QRectF outer = QRectF(frame).adjusted(-shift, -shift, shift, shift);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.colorAngle);
    const qreal l = outer.left(), t = outer.top(), r = outer.right(), b = outer.bottom();
    // Two arms per corner, both anchored at the shifted corner: a horizontal one armW long and
    // thick high, and a vertical one thick wide and armH long.
    for (const QRectF &arm : {QRectF(l, t, armW, thick), QRectF(l, t, thick, armH),
                              QRectF(r - armW, t, armW, thick), QRectF(r - thick, t, thick, armH),
                              QRectF(l, b - thick, armW, thick), QRectF(l, b - armH, thick, armH),
                              QRectF(r - armW, b - thick, armW, thick), QRectF(r - thick, b - armH, thick, armH)})
        painter.drawRect(arm);

    if (m_scanning && m_style.anmiationStyle == ScannerStyle::Animation::Line) {
        const QRect line(frame.left(), frame.top() + m_lineOffset, frame.width(), 4);
        // A 4-high band across the frame at the current offset. A flat green is painted when the
        // named image could not be loaded.
        if (m_line.isNull())
            painter.fillRect(line, QColor(0x3c, 0xe0, 0x5a));
        else
            painter.drawPixmap(line, m_line);
    }
}
