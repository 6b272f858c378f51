/*
 * Measures what widgets really paint by grabbing pixels. inkBounds() and inkCentreY() compare a
 * widget's own grab with its top-left pixel, and yellowPixels() counts strongly yellow pixels.
 * inkShownShare() and notShownWhole() compare the widget's own drawing with the window's grab of
 * the same area, to find ink that is covered or cut off. Rectangles and positions returned are in
 * window coordinates.
 */
#include "tests/support/InkProbe.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace {
// The window's pixels over `widget`, or a null image where part of it lies outside the window.
QImage seenInWindow(QWidget *widget, QRect *where = nullptr)
{
    QWidget *window = widget->window();
    // This is the widget's rectangle in window coordinates; where is filled even when a null image
    // is returned, so callers can still report the position.
    const QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (where)
        *where = rect;
    if (!window->rect().contains(rect))
        return {};
    return window->grab(rect).toImage().convertToFormat(QImage::Format_ARGB32);
}
} // namespace

QRect InkProbe::inkBounds(QWidget *widget)
{
    const QImage drawn = widget->grab().toImage();
    if (drawn.isNull())
        return {};
    // Any pixel that differs at all from the top-left one counts as ink, so anti-aliased edges
    // widen the bounds.
    const QColor background = drawn.pixelColor(0, 0);
    QRect ink;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixelColor(x, y) != background)
                ink |= QRect(x, y, 1, 1);
        }
    }
    if (ink.isNull())
        return {};
    // Translated from widget to window coordinates: a widget at (10, 20) with ink from x 3 to 5
    // reports x 13 to 15.
    return ink.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
}

int InkProbe::yellowPixels(QWidget *widget)
{
    const QImage drawn = widget->grab().toImage();
    int yellow = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor colour = drawn.pixelColor(x, y).toHsv();
            // The test takes a hue from 35 to 60 degrees, with saturation and value both above 150
            // of 255. Pure yellow (hue 60, saturation and value 255) counts, while greys, whose
            // hue reads -1, never do.
            if (colour.hsvHue() >= 35 && colour.hsvHue() <= 60 && colour.hsvSaturation() > 150 && colour.value() > 150)
                ++yellow;
        }
    }
    return yellow;
}

int InkProbe::inkCentreY(QWidget *widget)
{
    const QRect ink = inkBounds(widget);
    // The +1 centres inclusive rows: ink from row 10 to 19 gives (10 + 19 + 1) / 2 = 15.
    return ink.isNull() ? -1 : (ink.top() + ink.bottom() + 1) / 2;
}

double InkProbe::inkShownShare(QWidget *widget)
{
    QWidget *window = widget->window();
    const QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // Only the part inside the window is grabbed; the widget's pixels outside it count as inked
    // but never as shown.
    const QRect visible = rect & window->rect();
    if (visible.isEmpty())
        return 0;
    const QImage seen = window->grab(visible).toImage().convertToFormat(QImage::Format_ARGB32);
    // shift takes widget coordinates into those of seen: for a widget starting 5 pixels left of
    // the window, shift.x is -5, so its pixel x 7 is read at seen x 2.
    const QPoint shift = rect.topLeft() - visible.topLeft();
    // The widget drawn on what lies behind its corner, as a label without a background of its
    // own stands on its row.
    QImage own(widget->size(), QImage::Format_ARGB32);
    own.fill(seen.pixel(qMax(0, shift.x()), qMax(0, shift.y())));
    // Without DrawWindowBackground, only the widget's own painting and its children land on the
    // fill, so untouched pixels keep the colour read back as background below.
    widget->render(&own, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRgb background = own.pixel(0, 0);
    int inked = 0;
    int shown = 0;
    for (int y = 0; y < own.height(); ++y) {
        for (int x = 0; x < own.width(); ++x) {
            const QRgb ink = own.pixel(x, y);
            if (ink == background)
                continue;
            ++inked;
            const QPoint at = QPoint(x, y) + shift;
            if (!seen.rect().contains(at))
                continue;
            const QRgb there = seen.pixel(at);
            // Up to 48 per channel is tolerated, so slight blending still counts as shown, while
            // anything drawn over in another colour does not.
            if (qAbs(qRed(there) - qRed(ink)) <= 48 && qAbs(qGreen(there) - qGreen(ink)) <= 48
                && qAbs(qBlue(there) - qBlue(ink)) <= 48)
                ++shown;
        }
    }
    return inked == 0 ? 0 : double(shown) / inked;
}

QString InkProbe::notShownWhole(QWidget *widget)
{
    QRect rect;
    const QImage seen = seenInWindow(widget, &rect);
    if (seen.isNull())
        return QStringLiteral("it lies partly outside the window");
    const QImage own = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QRect covered;
    for (int y = 0; y < own.height(); ++y) {
        for (int x = 0; x < own.width(); ++x) {
            // Both images are in widget coordinates here, since seenInWindow grabbed exactly the
            // widget's rectangle, which lies wholly inside the window.
            if (own.pixel(x, y) != seen.pixel(x, y))
                covered |= QRect(x, y, 1, 1);
        }
    }
    if (covered.isNull())
        return {};
    // The bounds are reported in window coordinates, with right and bottom inclusive.
    covered.translate(rect.topLeft());
    return QStringLiteral("something is drawn over (%1, %2) to (%3, %4) of the window")
        .arg(covered.left())
        .arg(covered.top())
        .arg(covered.right())
        .arg(covered.bottom());
}
