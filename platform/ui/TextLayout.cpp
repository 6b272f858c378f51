#include "platform/ui/TextLayout.h"

#include <QFontMetrics>
#include <QPainter>

QFont TextLayout::systemFont(int pixels, bool bold)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

int TextLayout::wrappedHeight(const QString &text, const QFont &font, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWrapAnywhere, text).height();
}

QSize TextLayout::wrappedSize(const QString &text, const QFont &font, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWrapAnywhere, text).size();
}

WrapAnywhereLabel::WrapAnywhereLabel(QWidget *parent)
    : PlainLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

WrapAnywhereLabel::WrapAnywhereLabel(const QString &text, QWidget *parent)
    : WrapAnywhereLabel(parent)
{
    setText(text);
}

void WrapAnywhereLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), int(alignment()) | Qt::TextWrapAnywhere, text());
}
