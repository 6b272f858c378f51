// The leak checker sees a leak in our code with the tests' suppressions in force: a program
// (LeakCanary.cpp) that drops a GLib string in a GStreamer pad probe of ours, or a key OpenSSL
// made for it, fails with the leak's stack; one that frees both passes. The stack ends at the
// library's allocator (GLib and OpenSSL keep no frame pointers, the checker's stacks stop in
// them): no suppression may name that frame or its module.
#include "tests/support/LeakChecker.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

class TstLeakCanary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aLeakInOurCodeFailsTheRun_data();
    void aLeakInOurCodeFailsTheRun();
};

void TstLeakCanary::aLeakInOurCodeFailsTheRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("allocator"); // empty: nothing leaks
    QTest::newRow("nothing") << "none" << QString();
    QTest::newRow("a GLib string from a pad probe") << "glib-string" << "in g_malloc (";
    QTest::newRow("an OpenSSL key") << "openssl-key" << "in CRYPTO_zalloc (";
}

void TstLeakCanary::aLeakInOurCodeFailsTheRun()
{
#ifndef VELMORA_LEAKS_CHECKED
    QSKIP("leaks are checked in the sanitized build only");
#endif
    QFETCH(QString, kind);
    QFETCH(QString, allocator);
    // With the environment the test was given: the leak checker's options and suppressions.
    QProcess canary;
    canary.start(QCoreApplication::applicationFilePath(), {QStringLiteral("leak-canary"), kind});
    QVERIFY(canary.waitForFinished(120000));
    const QString errors = QString::fromUtf8(canary.readAllStandardError());
    QCOMPARE(canary.exitStatus(), QProcess::NormalExit);
    if (allocator.isEmpty()) {
        QVERIFY2(canary.exitCode() == 0, qPrintable(errors));
        return;
    }
    QVERIFY2(canary.exitCode() != 0, qPrintable(errors));
    QVERIFY2(errors.contains(QLatin1String("ERROR: LeakSanitizer: detected memory leaks")), qPrintable(errors));
    QVERIFY2(errors.contains(allocator), qPrintable(errors));
}

QTEST_GUILESS_MAIN(TstLeakCanary)
#include "tst_leakcanary.moc"
