#include "platform/ui/WebEngineModule.h"

#include <QMutex>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

// The web engine's start drops the engine's own warnings about starting late, and nothing else:
// its log filter stays installed, so every line another thread logs meanwhile arrives, and the
// same warning once the engine has started is kept.
class TstWebEngineLog : public QObject {
    Q_OBJECT

    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;

    static void record(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        const QMutexLocker lock(&s_mutex);
        s_lines << message;
    }
    static QStringList lines()
    {
        const QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private Q_SLOTS:
    void theStartDropsTheEnginesWarningsAlone()
    {
        s_previous = qInstallMessageHandler(&TstWebEngineLog::record);
        std::atomic<bool> starting = true;
        std::atomic<int> sent = 0;
        std::thread other([&starting, &sent] {
            while (starting) {
                qWarning("from another thread %d", sent.fetch_add(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        while (sent == 0)
            std::this_thread::yield();
        WebEngine *engine = WebEngineModule::shared();
        starting = false;
        other.join();
        const QString late = QStringLiteral("Qt WebEngine seems to be initialized from a plugin (a line of the app's)");
        qWarning().noquote() << late;
        qInstallMessageHandler(s_previous);
        if (!engine)
            QSKIP("the web engine's module did not load here");
        const QStringList logged = lines();
        QCOMPARE(logged.filter(QStringLiteral("from another thread")).size(), sent.load());
        QCOMPARE(logged.filter(QStringLiteral("Qt WebEngine seems to be initialized from a plugin")), QStringList{late});
    }
};

QTEST_MAIN(TstWebEngineLog)
#include "tst_webenginelog.moc"
