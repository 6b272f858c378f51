/*
 * Paints a fixed-size on/off toggle: a checkable button whose paintEvent draws a rounded track and
 * a round knob, choosing their colours and the knob's end from isChecked and shading the knob
 * while it is held down.
 */
#include "platform/ui/Switch.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kOn(QStringLiteral("#009e6f"));
const QColor kOffTrack(QStringLiteral("#e5e5e5"));
// The knob's rim on the light track, dark enough to find the knob by (3 : 1 on white).
const QColor kRim(QStringLiteral("#8a8a8a"));
constexpr QSize kSize(51, 31);
constexpr qreal kInset = 2;
} // namespace

Switch::Switch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize);
}

QSize Switch::sizeHint() const
{
    return kSize;
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel rim on pixel centres, so antialiasing does not clip
    // it at the widget's edge.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    painter.setPen(isChecked() ? QPen(kOn) : QPen(kRim, 1));
    painter.setBrush(isChecked() ? kOn : kOffTrack);
    painter.drawRoundedRect(track, radius, radius);
    // With the 51 by 31 size the track is 50 by 30, so the knob is 26 across; off it sits at x
    // 2.5, and on at 50.5 - 2 - 26 = 22.5.
    const qreal side = track.height() - 2 * kInset;
    const qreal x = isChecked() ? track.right() - kInset - side : track.left() + kInset;
    painter.setPen(isChecked() ? Qt::NoPen : QPen(kRim, 1));
    painter.setBrush(isDown() ? QColor(QStringLiteral("#f2f2f2")) : QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + kInset, side, side));
}
