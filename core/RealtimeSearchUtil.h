#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariantList>

#include <atomic>
#include <functional>

// Filters a list off the UI thread as the member types: an object matches when its text
// contains the query, ignoring case, anywhere. One serial worker serves the whole app.
//
// Each query works on a copy of the list taken when it is asked, so the screen may rebuild
// its list meanwhile and the UI thread never walks it. Results reach the UI thread and are
// handed on only while their query is the latest and the search was not stopped: a slow
// earlier query never overwrites a newer answer.
class RealtimeSearchUtil : public QObject {
    Q_OBJECT
public:
    // The text an object is searched by; a null text never matches a non-empty query. Runs
    // on the worker: it may only read thread-safe state (the profile cache is).
    using TextOf = std::function<QString(const QVariant &object)>;
    using ResultBlock = std::function<void(const QVariantList &results)>;

    RealtimeSearchUtil();
    ~RealtimeSearchUtil() override;

    static RealtimeSearchUtil *currentUtil();

    // Starts `searchText` over `source` as the latest query. Without `textOf`, texts in the
    // list are their own text and other objects never match. An empty text gives the whole
    // list. `block` runs on the UI thread while `context` lives; nothing without a block.
    void realtimeSearch(const QVariantList &source, const QString &searchText, TextOf textOf, QObject *context,
                        ResultBlock block);
    // Results of the queries asked so far are dropped.
    void realtimeSearchStop();
    // The latest query has been answered on the UI thread (or was stopped): for tests.
    bool isIdle() const { return m_answered == m_latest; }

    // The matching itself, on the calling thread.
    static QVariantList match(const QVariantList &source, const QString &searchText, const TextOf &textOf);

private:
    QThreadPool m_worker;
    quint64 m_latest = 0;            // UI thread
    quint64 m_answered = 0;          // UI thread
    std::atomic<quint64> m_queued = 0; // read by the worker
    bool m_stopped = false;
};
