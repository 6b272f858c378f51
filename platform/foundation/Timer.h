#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class Scheduler;

// A timer on the current Scheduler. Like QTimer, it stops when destroyed, so a timer
// parented to its screen cannot fire after the screen is gone.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject *parent = nullptr);
    ~Timer() override;

    void setInterval(int ms) { m_interval = ms; }
    int interval() const { return m_interval; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }

    void start();
    void start(int ms);
    void stop();
    bool isActive() const { return m_active; }
    // Moves the next fire to `ms` from now (a fire date): a repeating timer goes on at its
    // interval from there, and several calls before it fires give one fire.
    void setNextFire(int ms);

    // Runs `fn` once after `ms` unless `context` is destroyed first.
    static void singleShot(int ms, QObject *context, std::function<void()> fn);

Q_SIGNALS:
    void timeout();

private:
    friend class Scheduler;
    void fire();

    QPointer<Scheduler> m_scheduler;
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_active = false;
};
