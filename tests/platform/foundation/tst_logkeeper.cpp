/*
 * Checks LogKeeper, which captures Qt log messages into a bounded in-memory list with secrets
 * masked. init installs and clears before each slot and cleanup uninstalls after it, so every slot
 * starts with an empty log that is capturing. Redaction is checked directly on strings; capture is
 * checked through qInfo, qWarning and qDebug.
 */
#include "platform/foundation/LogKeeper.h"

#include <QTest>
#include <QThread>
#include <QVariantMap>

// The in-memory log: what it keeps, its bound, and the secrets it never keeps.
class TestLogKeeper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        LogKeeper::install();
        LogKeeper::clear();
    }
    void cleanup() { LogKeeper::uninstall(); }

    void redaction_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        // Only the value after a password, pwd, API key or token label becomes "***". The label,
        // the quoting and the rest of the line stay as they were, and a line with no such label is
        // left unchanged.
        QTest::newRow("JSON") << R"({"loginName": "13800000000", "passWord": "123456"})"
                              << R"({"loginName": "13800000000", "passWord": "***"})";
        QTest::newRow("logged map") << "QMap((loginName, QVariant(QString, 138))(password, QVariant(QString, s3cret)))"
                                    << "QMap((loginName, QVariant(QString, 138))(password, QVariant(QString, ***)))";
        QTest::newRow("query") << "GET /login?user=a&pwd=hunter2&x=1" << "GET /login?user=a&pwd=***&x=1";
        QTest::newRow("api key") << "WX_ApiKey=abc123 sent" << "WX_ApiKey=*** sent";
        QTest::newRow("token") << "token: eyJhbGci" << "token: ***";
        QTest::newRow("nothing secret") << "=======data: 3 records" << "=======data: 3 records";
    }

    void redaction()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(LogKeeper::redacted(line), expected);
    }

    // Every message is kept masked, from any thread, in order; the oldest go past the bound.
    void keepsRecentLines()
    {
        qInfo("first line");
        // The password value is masked even when it comes from QDebug's printout of a map rather
        // than a plain string.
        qWarning().noquote() << QVariantMap{{QStringLiteral("passWord"), QStringLiteral("123456")}};
        QThread *worker = QThread::create([] { qInfo("from a worker"); });
        worker->start();
        // The worker's message must already be kept by the time wait() returns, so the line is
        // stored in the calling thread without waiting for the event loop.
        QVERIFY(worker->wait(5000));
        delete worker;
        const QStringList lines = LogKeeper::recentLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).endsWith(QStringLiteral("info first line")));
        QVERIFY(lines.at(1).contains(QStringLiteral("warning")));
        QVERIFY(!lines.at(1).contains(QStringLiteral("123456")));
        QVERIFY(lines.at(2).endsWith(QStringLiteral("from a worker")));

        for (int i = 0; i < LogKeeper::kMaximumLines + 10; ++i)
            qDebug("line %d", i);
        const QStringList bounded = LogKeeper::recentLines();
        QCOMPARE(bounded.size(), LogKeeper::kMaximumLines);
        QVERIFY(bounded.first().endsWith(QStringLiteral("line 10")));
        qDebug("%s", qPrintable(QString(5000, QLatin1Char('x'))));
        // A 5000-character message is kept cut down, at most one character longer than
        // kMaximumLineLength.
        QVERIFY(LogKeeper::recentLines().last().size() <= LogKeeper::kMaximumLineLength + 1);
    }

    void installsOnce()
    {
        // A second install() while already installed must not add a second capture, or "once"
        // would be kept twice. After uninstall() new messages are dropped, but earlier lines stay.
        LogKeeper::install();
        qInfo("once");
        QCOMPARE(LogKeeper::recentLines().size(), 1);
        LogKeeper::uninstall();
        QVERIFY(!LogKeeper::isInstalled());
        qInfo("not kept");
        QCOMPARE(LogKeeper::recentLines().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLogKeeper)
#include "tst_logkeeper.moc"
