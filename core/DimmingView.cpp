/*
 * A translucent full-window layer that paints itself in one colour and takes mouse presses, moves
 * and releases, handing each to its handler when one is set. Static helpers give the key window's
 * bounds and clip a widget to rounded corners.
 */
#include "core/DimmingView.h"

#include "platform/ui/Window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

DimmingView::DimmingView(const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{
    // With a translucent background, a colour with alpha dims what lies below instead of painting
    // over it.
    setAttribute(Qt::WA_TranslucentBackground);
}

void DimmingView::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

bool DimmingView::showOnKeyWindow()
{
    Window *window = Window::keyWindow();
    if (!window)
        return false;
    window->addOverlay(this);
    show();
    raise();
    return true;
}

QRect DimmingView::screenBounds()
{
    const Window *window = Window::keyWindow();
    return window ? window->rect() : QRect(QPoint(), Window::defaultSize());
}

void DimmingView::roundCorners(QWidget *view, int radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(view->rect()), radius, radius);
    // The mask is a polygon made from the rounded path, so the clipped corners are not
    // antialiased.
    view->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void DimmingView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_colour);
}

void DimmingView::mousePressEvent(QMouseEvent *event)
{
    // Accepting the event keeps it from reaching widgets below, even when no handler is set.
    event->accept();
    if (m_began)
        m_began(event);
}

void DimmingView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_moved)
        m_moved(event);
}

void DimmingView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (m_ended)
        m_ended(event);
}
