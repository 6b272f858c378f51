/*
 * One shared util matches a list against a search text on a single worker thread and hands the
 * results back on its own thread. Each call takes a higher query number. A task overtaken before
 * it starts is skipped. Results reach the block only if their query is still the latest, the
 * context is alive, and realtimeSearchStop has not been called since.
 */
#include "core/RealtimeSearchUtil.h"

#include "platform/foundation/SharedInstance.h"

#include <QPointer>


RealtimeSearchUtil::RealtimeSearchUtil()
{
    // With one thread, queued searches run one at a time in order.
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("cn.realtimeSearch.queue"));
}

RealtimeSearchUtil::~RealtimeSearchUtil()
{
    // Queued tasks are dropped, then the running one is awaited.
    m_worker.clear();
    m_worker.waitForDone();
}

RealtimeSearchUtil *RealtimeSearchUtil::currentUtil()
{
    return SharedInstance<RealtimeSearchUtil>::holder().get();
}

void RealtimeSearchUtil::realtimeSearch(const QVariantList &source, const QString &searchText, TextOf textOf,
                                        QObject *context, ResultBlock block)
{
    if (!block)
        return;
    const quint64 query = ++m_latest;
    // The worker reads this number, so it is kept apart from m_latest, which only this thread
    // touches.
    m_queued.store(query);
    // A new search undoes an earlier stop.
    m_stopped = false;
    // Without a context, the util itself decides whether the results are still wanted.
    QPointer<QObject> alive(context ? context : this);
    m_worker.start([this, alive, query, source, searchText, textOf = std::move(textOf), block = std::move(block)]() mutable {
        // A query overtaken while it waited for the worker is not worth matching.
        if (m_queued.load() != query)
            return;
        QVariantList results = match(source, searchText, textOf);
        // The util waits for its worker before it goes, so it outlives this task.
        QMetaObject::invokeMethod(
            this,
            [this, alive = std::move(alive), query, results = std::move(results), block = std::move(block)] {
                m_answered = qMax(m_answered, query);
                if (alive && query == m_latest && !m_stopped)
                    block(results);
            },
            Qt::QueuedConnection);
    });
}

void RealtimeSearchUtil::realtimeSearchStop()
{
    m_stopped = true;
}

QVariantList RealtimeSearchUtil::match(const QVariantList &source, const QString &searchText, const TextOf &textOf)
{
    // An empty search text returns the whole source.
    if (searchText.isEmpty())
        return source;
    const QString query = searchText.toLower();
    QVariantList results;
    for (const QVariant &object : source) {
        QString text;
        // Without textOf, only string items can match; e.g. "Alice" matches the search text "LI".
        if (textOf)
            text = textOf(object);
        else if (object.typeId() == QMetaType::QString)
            text = object.toString();
        else
            continue;
        if (!text.isEmpty() && text.toLower().contains(query))
            results.append(object);
    }
    return results;
}
