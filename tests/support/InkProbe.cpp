#include "tests/support/InkProbe.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

QRect InkProbe::inkBounds(QWidget *widget)
{
    const QImage drawn = widget->grab().toImage();
    if (drawn.isNull())
        return {};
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
    return ink.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
}

int InkProbe::yellowPixels(QWidget *widget)
{
    const QImage drawn = widget->grab().toImage();
    int yellow = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor colour = drawn.pixelColor(x, y).toHsv();
            if (colour.hsvHue() >= 35 && colour.hsvHue() <= 60 && colour.hsvSaturation() > 150 && colour.value() > 150)
                ++yellow;
        }
    }
    return yellow;
}

int InkProbe::inkCentreY(QWidget *widget)
{
    const QRect ink = inkBounds(widget);
    return ink.isNull() ? -1 : (ink.top() + ink.bottom() + 1) / 2;
}
