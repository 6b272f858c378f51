/*
 * Draws a pixmap into any rectangle as a nine-slice. The caps given at construction are clamped
 * and turned into margins for qDrawBorderPixmap, which keeps the corners and stretches the rest.
 * rendered paints the same image into a new transparent pixmap.
 */
#include "platform/ui/StretchableImage.h"

#include "platform/ui/ImageLibrary.h"

#include <QPainter>
#include <qdrawutil.h>

StretchableImage::StretchableImage(const QPixmap &pixmap, int leftCapWidth, int topCapHeight)
    : m_pixmap(pixmap)
    , m_left(qMax(0, leftCapWidth))
    , m_top(qMax(0, topCapHeight))
{
}

StretchableImage StretchableImage::named(const QString &name, int leftCapWidth, int topCapHeight)
{
    return StretchableImage(ImageLibrary::named(name), leftCapWidth, topCapHeight);
}

void StretchableImage::draw(QPainter &painter, const QRect &target) const
{
    if (m_pixmap.isNull() || target.isEmpty())
        return;
    const QSize size = m_pixmap.deviceIndependentSize().toSize();
    // A cap as wide as the image leaves nothing to stretch: the image is scaled instead.
    const int left = m_left > 0 && m_left < size.width() ? m_left : 0;
    const int top = m_top > 0 && m_top < size.height() ? m_top : 0;
    // For an image 20 wide with a left cap of 9, the right margin is 20 - 9 - 1 = 10, so only
    // column 9 stretches; a left cap of 0 makes both margins 0.
    const int right = left > 0 ? size.width() - left - 1 : 0;
    const int bottom = top > 0 ? size.height() - top - 1 : 0;
    qDrawBorderPixmap(&painter, target, QMargins(left, top, right, bottom), m_pixmap);
}

QPixmap StretchableImage::rendered(const QSize &size) const
{
    QPixmap out(size);
    // A new QPixmap's contents are undefined, so it is cleared first so that whatever the image
    // leaves undrawn stays transparent.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    draw(painter, QRect(QPoint(), size));
    return out;
}
