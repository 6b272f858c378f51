#pragma once

#include "platform/foundation/Scheduler.h"

#include <QList>
#include <QPointer>

// A clock that moves only when a test says so. Installed as the current Scheduler for its
// lifetime, so every Timer created meanwhile runs on it.
class ManualScheduler : public Scheduler {
    Q_OBJECT
public:
    explicit ManualScheduler(QObject *parent = nullptr);
    ~ManualScheduler() override;

    qint64 now() const override { return m_now; }

    // Moves the clock forward by `ms`, firing every timer that falls due on the way in due
    // order (ties in arming order), including timers re-armed by those fires.
    void advance(qint64 ms);
    // Moves the clock to the earliest due time and fires what is due then; false if nothing is armed.
    bool advanceToNext();
    int pendingCount() const { return int(m_armed.size()); }

protected:
    void arm(Timer *timer, int ms) override;
    void disarm(Timer *timer) override;

private:
    struct Armed {
        QPointer<Timer> timer;
        qint64 due = 0;
        quint64 order = 0;
    };

    // The index of the next timer to fire, or -1.
    qsizetype nextIndex() const;

    QList<Armed> m_armed;
    qint64 m_now = 0;
    quint64 m_nextOrder = 0;
};
