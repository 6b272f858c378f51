#pragma once

#include <QObject>

class Timer;

// The source of time for every timed behaviour (HUD delays, carousels, countdowns).
// The app runs on the system scheduler; tests install a manual one and step it.
class Scheduler : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Milliseconds on this scheduler's clock.
    virtual qint64 now() const = 0;

    static Scheduler *current();
    // Not owning; pass nullptr to go back to the system scheduler.
    static void install(Scheduler *scheduler);

protected:
    friend class Timer;
    // Fire `timer` once after `ms`, replacing any earlier arming.
    virtual void arm(Timer *timer, int ms) = 0;
    virtual void disarm(Timer *timer) = 0;
    void fire(Timer *timer);
};

// The real clock: QTimer-backed.
class SystemScheduler : public Scheduler {
    Q_OBJECT
public:
    using Scheduler::Scheduler;
    qint64 now() const override;

protected:
    void arm(Timer *timer, int ms) override;
    void disarm(Timer *timer) override;
};
