/*
 * Starts the sample server with "--port 0" and returns the port from its "listening on" line, or 0
 * if the process never starts or the line doesn't appear within 20 seconds.
 */
#include "tests/support/SampleServerProcess.h"

#include "tests/support/TestPaths.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

quint16 SampleServerProcess::start(QProcess &process, const QStringList &arguments)
{
    process.start(TestPaths::sampleServerBinary(), arguments + QStringList{QStringLiteral("--port"), QStringLiteral("0")});
    const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/mirvo/\n"));
    QRegularExpressionMatch match;
    if (!process.waitForStarted() || !QTest::qWaitFor([&] {
            // peek leaves the output unread, so each poll re-matches the first 4096 bytes from the
            // start.
            match = listening.match(QString::fromUtf8(process.peek(4096)));
            return match.hasMatch();
        }, 20000))
        return 0;
    // Reads through the matched line, so later reads see only what the server prints after it.
    process.read(match.capturedEnd());
    return match.captured(1).toUShort();
}
