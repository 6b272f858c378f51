#include "platform/camera/CameraPreview.h"

#include "platform/camera/CameraSource.h"

#include <QPainter>
#include <QPainterPath>

CameraPreview::CameraPreview(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CameraPreview::setSource(CameraSource *source)
{
    if (m_source)
        m_source->disconnect(this);
    m_source = source;
    m_frame = QImage();
    if (source) {
        connect(source, &CameraSource::frameCaptured, this, [this](const QImage &frame) {
            m_frame = frame;
            update();
        });
        connect(source, &CameraSource::stateChanged, this, [this](CameraSource::State state) {
            if (state != CameraSource::State::Running)
                m_frame = QImage();
            update();
        });
    }
    update();
}

void CameraPreview::setStandIn(const QString &text, const QRect &area)
{
    m_standInText = text;
    m_standInArea = area;
    update();
}

bool CameraPreview::isShowingStandIn() const
{
    if (!m_source)
        return true;
    switch (m_source->state()) {
    case CameraSource::State::Denied:
    case CameraSource::State::Unavailable:
    case CameraSource::State::Failed:
        return true;
    default:
        return false;
    }
}

void CameraPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
        // Fill the widget, cropping the longer side as a phone's camera preview does.
        const QSize scaled = m_frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame);
        return;
    }
    if (!isShowingStandIn())
        return;

    const QRect area = m_standInArea.isEmpty() ? rect() : m_standInArea;
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor grey(0x9a, 0x9a, 0x9a);
    // A camera body with its lens, crossed out.
    const QRectF body(area.center().x() - 24, area.center().y() - 46, 48, 34);
    painter.setPen(QPen(grey, 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, 5, 5);
    painter.drawRect(QRectF(body.left() + 14, body.top() - 6, 20, 6));
    painter.drawEllipse(body.center(), 9, 9);
    painter.drawLine(body.bottomLeft() + QPointF(-6, 8), body.topRight() + QPointF(6, -12));

    if (m_standInText.isEmpty())
        return;
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor(0xdd, 0xdd, 0xdd));
    const QRect textArea(area.left() + 8, int(body.bottom()) + 14, area.width() - 16, area.bottom() - int(body.bottom()) - 14);
    painter.drawText(textArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_standInText);
}
