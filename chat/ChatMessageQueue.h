#pragma once

#include <QObject>
#include <QQueue>
#include <QThreadPool>

#include <functional>
#include <memory>

// The chat screen's one ordered queue of message work. Jobs run one after another in the order
// they were asked for. A job has up to three steps: `prepare` on the main thread (it reads the
// screen as the jobs before it left it, and the messaging service, which is main-thread only),
// `work` on the queue's one worker thread (formatting), and `apply` on the main thread (one
// change of the screen's lists and one table reload). An idle queue starts a job at once.
class ChatMessageQueue : public QObject {
    Q_OBJECT
public:
    explicit ChatMessageQueue(QObject *parent = nullptr);
    // Waits for the worker's running step; nothing is applied after this.
    ~ChatMessageQueue() override;

    template<typename In, typename Out>
    void enqueue(std::function<In()> prepare, std::function<Out(const In &)> work,
                 std::function<void(const Out &)> apply)
    {
        m_jobs.enqueue([this, prepare = std::move(prepare), work = std::move(work), apply = std::move(apply)] {
            auto input = std::make_shared<In>(prepare());
            auto output = std::make_shared<Out>();
            runOnWorker([input, output, work] { *output = work(*input); }, [output, apply] { apply(*output); });
        });
        startNext();
    }

    // A step on the main thread in its turn (a row change that must see earlier jobs applied).
    void enqueueMain(std::function<void()> step);

    // No job waiting or running.
    bool isIdle() const { return !m_running && m_jobs.isEmpty(); }

Q_SIGNALS:
    void idle();

private:
    void runOnWorker(std::function<void()> work, std::function<void()> finish);
    void startNext();

    QThreadPool m_worker;
    QQueue<std::function<void()>> m_jobs;
    bool m_running = false;
};
