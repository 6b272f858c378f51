/*
 * Draws the source's latest frame cropped to fill the widget, or, when there is no source or it
 * was refused, unavailable or failed, a crossed-out camera with the wrapped note below it. The
 * source's signals store each frame and drop it once the state leaves Running. Painting and
 * standInLines share layOutNote, so the lines reported are the lines drawn.
 */
#include "platform/camera/CameraPreview.h"

#include "platform/camera/CameraSource.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {
// Kept in the laid-out text so wrapping cannot split joined characters, and removed whenever the
// note is read back.
constexpr QChar kWordJoiner(0x2060);

// The camera drawn above the note: its body's bottom edge.
qreal cameraBottom(const QRect &area)
{
    // The body is 34 high and its top lies 46 above the area's centre, so its bottom sits 12 above
    // it: an area centred at y 200 puts it at 188.
    return area.center().y() - 46 + 34;
}
} // namespace

CameraPreview::CameraPreview(QWidget *parent)
    : QWidget(parent)
{
    // Every paint starts by filling black, so Qt need not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CameraPreview::setSource(CameraSource *source)
{
    // Only this widget's connections to the old source are cut.
    if (m_source)
        m_source->disconnect(this);
    m_source = source;
    // The old source's last frame never shows for the new one.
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

QString CameraPreview::standInText() const
{
    return QString(m_standInText).remove(kWordJoiner);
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
    const QRectF body(area.center().x() - 24, cameraBottom(area) - 34, 48, 34);
    painter.setPen(QPen(grey, 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, 5, 5);
    painter.drawRect(QRectF(body.left() + 14, body.top() - 6, 20, 6));
    painter.drawEllipse(body.center(), 9, 9);
    // The cross runs past the body, from below its bottom-left to above its top-right.
    painter.drawLine(body.bottomLeft() + QPointF(-6, 8), body.topRight() + QPointF(6, -12));

    if (m_standInText.isEmpty())
        return;
    QTextLayout layout;
    layOutNote(layout, area);
    painter.setPen(QColor(0xdd, 0xdd, 0xdd));
    // A note too long for the area is cut at its edges instead of spilling over the widget.
    painter.setClipRect(area);
    layout.draw(&painter, QPointF(0, 0));
}

void CameraPreview::layOutNote(QTextLayout &layout, const QRect &area) const
{
    QFont font = this->font();
    font.setPixelSize(14);
    QString text = m_standInText;
    // QTextLayout breaks at a line separator, not a line feed; the swap is one character for one,
    // so offsets still match m_standInText.
    text.replace(u'\n', QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const qreal left = area.left() + 8;
    const qreal width = area.width() - 16;
    // The note starts 14 below the camera's body, each line below the last.
    qreal y = cameraBottom(area) + 14;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(left, y));
        y += line.height();
    }
    layout.endLayout();
}

QStringList CameraPreview::standInLines() const
{
    QTextLayout layout;
    layOutNote(layout, m_standInArea.isEmpty() ? rect() : m_standInArea);
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Offsets index the original text directly, since the feed swap kept them; the feed that
        // ended a line is removed from it.
        lines.append(m_standInText.mid(line.textStart(), line.textLength()).remove(u'\n').remove(kWordJoiner));
    }
    return lines;
}
