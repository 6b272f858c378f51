/*
 * Draws the label's text elided to the contents width less both margins, and hands painting back
 * to the base label whenever nothing had to be cut.
 */
#include "platform/ui/ElidingLabel.h"

#include <QPainter>
#include <QStyle>

void ElidingLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    update();
}

QString ElidingLabel::shownText() const
{
    // The whole text when it fits.
    return fontMetrics().elidedText(text(), m_elideMode, contentsRect().width() - 2 * margin());
}

void ElidingLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    // Text that fits goes through the base label's own drawing, unchanged.
    if (shown == text()) {
        PlainLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(),
                          shown, foregroundRole());
}
