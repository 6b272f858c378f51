/*
 * Each timer keeps the scheduler that was current when it was made. start and stop arm and disarm
 * it there, and the scheduler's fire re-arms a repeating timer before emitting timeout.
 */
#include "platform/foundation/Timer.h"

#include "platform/foundation/Scheduler.h"

Timer::Timer(QObject *parent)
    : QObject(parent)
    , m_scheduler(Scheduler::current())
{
}

Timer::~Timer()
{
    stop();
}

void Timer::start()
{
    if (!m_scheduler)
        return;
    m_active = true;
    m_scheduler->arm(this, m_interval);
}

void Timer::start(int ms)
{
    m_interval = ms;
    start();
}

void Timer::setNextFire(int ms)
{
    if (!m_scheduler)
        return;
    m_active = true;
    m_scheduler->arm(this, ms);
}

void Timer::stop()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_scheduler)
        m_scheduler->disarm(this);
}

void Timer::fire()
{
    if (!m_active)
        return;
    // Re-arming before the emit lets a slot's stop() cancel the next fire.
    if (m_singleShot)
        m_active = false;
    else if (m_scheduler)
        m_scheduler->arm(this, m_interval);
    Q_EMIT timeout();
}

void Timer::singleShot(int ms, QObject *context, std::function<void()> fn)
{
    // Parented to context, so destroying the context stops the timer before fn can run.
    auto *timer = new Timer(context);
    timer->setSingleShot(true);
    connect(timer, &Timer::timeout, timer, [timer, fn = std::move(fn)] {
        timer->deleteLater();
        fn();
    });
    timer->start(ms);
}
