/*
 * Keeps armed timers in a list with their due time and an arming sequence number. It fires them
 * only when advance() or advanceToNext() moves its own clock, always taking the earliest due and,
 * among equals, the earliest armed.
 */
#include "tests/support/ManualScheduler.h"

#include "platform/foundation/Timer.h"

ManualScheduler::ManualScheduler(QObject *parent)
    : Scheduler(parent)
{
    Scheduler::install(this);
}

ManualScheduler::~ManualScheduler()
{
    Scheduler::install(nullptr);
}

void ManualScheduler::arm(Timer *timer, int ms)
{
    disarm(timer);
    // Disarming first keeps one entry per timer. A negative delay counts as 0, and the sequence
    // number breaks ties between equal due times.
    m_armed.append(Armed{timer, m_now + qMax(ms, 0), m_nextOrder++});
}

void ManualScheduler::disarm(Timer *timer)
{
    m_armed.removeIf([timer](const Armed &armed) { return armed.timer == timer; });
}

qsizetype ManualScheduler::nextIndex() const
{
    qsizetype next = -1;
    for (qsizetype i = 0; i < m_armed.size(); ++i) {
        const Armed &armed = m_armed.at(i);
        if (next < 0 || armed.due < m_armed.at(next).due
            || (armed.due == m_armed.at(next).due && armed.order < m_armed.at(next).order))
            next = i;
    }
    return next;
}

void ManualScheduler::advance(qint64 ms)
{
    const qint64 target = m_now + qMax<qint64>(ms, 0);
    // Rescanned after every fire: a fire may arm, re-arm or destroy other timers.
    for (qsizetype i = nextIndex(); i >= 0 && m_armed.at(i).due <= target; i = nextIndex()) {
        // The entry is taken out before firing, and now() reads its due time during the fire, so a
        // timer that re-arms itself gets a new entry measured from then. One armed for 0 ms fires
        // within this same advance. With B due at 50 and A at 100, advance(120) fires B at 50,
        // then A at 100, and leaves the clock at 120.
        const Armed armed = m_armed.takeAt(i);
        m_now = armed.due;
        // A destroyed timer leaves a null pointer, and its entry is dropped unfired.
        if (armed.timer)
            fire(armed.timer);
    }
    m_now = target;
}

bool ManualScheduler::advanceToNext()
{
    const qsizetype next = nextIndex();
    if (next < 0)
        return false;
    advance(m_armed.at(next).due - m_now);
    return true;
}
