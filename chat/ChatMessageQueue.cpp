#include "chat/ChatMessageQueue.h"

#include <QMetaObject>

ChatMessageQueue::ChatMessageQueue(QObject *parent)
    : QObject(parent)
{
    // One thread: formatting steps run in the order their jobs were asked for.
    m_worker.setMaxThreadCount(1);
}

ChatMessageQueue::~ChatMessageQueue()
{
    m_jobs.clear();
    m_worker.waitForDone();
}

void ChatMessageQueue::enqueueMain(std::function<void()> step)
{
    m_jobs.enqueue([this, step = std::move(step)] {
        step();
        m_running = false;
        startNext();
    });
    startNext();
}

void ChatMessageQueue::runOnWorker(std::function<void()> work, std::function<void()> finish)
{
    m_worker.start([this, work = std::move(work), finish = std::move(finish)]() mutable {
        work();
        // Posted to this queue's thread; dropped if the queue is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, finish = std::move(finish)] {
                finish();
                m_running = false;
                startNext();
            },
            Qt::QueuedConnection);
    });
}

void ChatMessageQueue::startNext()
{
    if (m_running)
        return;
    if (m_jobs.isEmpty()) {
        Q_EMIT idle();
        return;
    }
    m_running = true;
    const std::function<void()> job = m_jobs.dequeue();
    job();
}
