/*
 * Moves a widget's top linearly from where it is to a target using a single-shot timer that fires
 * at most every 16 ms. Position comes from time elapsed on the scheduler's clock, not from
 * counting ticks, and the completion callback runs once at the end.
 */
#include "platform/ui/PanelSlide.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Timer.h"

#include <QWidget>

namespace {
constexpr int kFrameMs = 16;
} // namespace

PanelSlide::PanelSlide(QObject *parent)
    : QObject(parent)
    , m_timer(new Timer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &Timer::timeout, this, &PanelSlide::step);
}

void PanelSlide::slide(QWidget *panel, int top, int ms, std::function<void()> done)
{
    m_panel = panel;
    m_from = panel ? panel->y() : top;
    m_to = top;
    m_start = Scheduler::current()->now();
    m_ms = ms;
    m_done = std::move(done);
    // The first wait is never longer than the whole slide.
    m_timer->start(qMin(kFrameMs, ms));
}

void PanelSlide::stop()
{
    m_timer->stop();
    m_done = nullptr;
}

bool PanelSlide::isSliding() const
{
    return m_timer->isActive();
}

void PanelSlide::step()
{
    const qint64 elapsed = Scheduler::current()->now() - m_start;
    // A zero or negative duration jumps straight to the target on the first tick.
    const double progress = m_ms > 0 ? qMin(1.0, double(elapsed) / m_ms) : 1.0;
    if (m_panel)
        m_panel->move(m_panel->x(), m_from + qRound((m_to - m_from) * progress));
    if (elapsed < m_ms) {
        m_timer->start(int(qMin<qint64>(kFrameMs, m_ms - elapsed)));
        return;
    }
    // The callback is taken out before it runs, so it may start a new slide without that slide's
    // callback being cleared afterwards.
    const std::function<void()> done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done();
}
