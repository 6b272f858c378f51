/*
 * Chooses the scheduler that timers use. The real one backs each Timer with a hidden single-shot
 * QTimer child, and that child's timeout comes back to the timer through Scheduler::fire.
 */
#include "platform/foundation/Scheduler.h"

#include "platform/foundation/Timer.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace {
// A QPointer, so an installed scheduler that is destroyed clears itself and current() falls back
// to the system one.
QPointer<Scheduler> &installed()
{
    static QPointer<Scheduler> scheduler;
    return scheduler;
}

const char kSystemTimerName[] = "velmora_system_timer";
} // namespace

Scheduler *Scheduler::current()
{
    if (installed())
        return installed();
    static SystemScheduler system;
    return &system;
}

void Scheduler::install(Scheduler *scheduler)
{
    installed() = scheduler;
}

void Scheduler::fire(Timer *timer)
{
    // Subclasses are not Timer's friends, so they fire timers through here.
    timer->fire();
}

qint64 SystemScheduler::now() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

void SystemScheduler::arm(Timer *timer, int ms)
{
    // Found by name, so each Timer has only one QTimer, and re-arming restarts it.
    auto *qtimer = timer->findChild<QTimer *>(QLatin1String(kSystemTimerName), Qt::FindDirectChildrenOnly);
    if (!qtimer) {
        qtimer = new QTimer(timer);
        qtimer->setObjectName(QLatin1String(kSystemTimerName));
        qtimer->setSingleShot(true);
        qtimer->setTimerType(Qt::PreciseTimer);
        connect(qtimer, &QTimer::timeout, timer, [this, timer] { fire(timer); });
    }
    qtimer->start(ms);
}

void SystemScheduler::disarm(Timer *timer)
{
    if (auto *qtimer = timer->findChild<QTimer *>(QLatin1String(kSystemTimerName), Qt::FindDirectChildrenOnly))
        qtimer->stop();
}
