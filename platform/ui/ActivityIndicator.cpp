/*
 * Draws a spinner of 12 spokes whose brightness steps around the circle. A timer advances the step
 * every 80 ms and each step repaints. startAnimating, stopAnimating, showEvent and hideEvent keep
 * the timer running only while animating and shown.
 */
#include "platform/ui/ActivityIndicator.h"

#include "platform/foundation/Timer.h"

#include <QPainter>

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;
} // namespace

ActivityIndicator::ActivityIndicator(Style style, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_color(style == Style::Gray ? QColor(Qt::gray) : QColor(Qt::white))
    , m_timer(new Timer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
    connect(m_timer, &Timer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
    m_timer->setInterval(kStepMs);
    // Starts hidden until startAnimating.
    QWidget::setVisible(false);
}

QSize ActivityIndicator::sizeHint() const
{
    return m_style == Style::WhiteLarge ? QSize(37, 37) : QSize(20, 20);
}

void ActivityIndicator::startAnimating()
{
    m_animating = true;
    show();
    // show() leaves the widget unseen while a parent is hidden. In that case showEvent starts the
    // timer later.
    if (isVisible())
        m_timer->start();
}

void ActivityIndicator::stopAnimating()
{
    m_animating = false;
    m_timer->stop();
    hide();
}

void ActivityIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_animating)
        m_timer->start();
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    // A 20-point indicator gets 2-point spokes.
    QPen pen(m_color, side / 10.0, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        QColor color = m_color;
        // At step 0, spoke 0 has alpha 0.25 and spoke 11 has 0.9375. Each step moves the brightest
        // spoke on by one.
        color.setAlphaF(0.25 + 0.75 * ((i + kSpokes - m_step) % kSpokes) / double(kSpokes));
        pen.setColor(color);
        painter.setPen(pen);
        // Each spoke runs below the centre from 22% to 45% of the side, then the painter turns 30
        // degrees for the next one.
        painter.drawLine(QPointF(0, side * 0.22), QPointF(0, side * 0.45));
        painter.rotate(360.0 / kSpokes);
    }
}
