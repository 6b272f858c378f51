/*
 * Runs the test program itself as a child with "call-partner" and its settings, and talks to it by
 * lines: what it prints on standard output is kept as trimmed lines in m_lines, and lines for it
 * are written to its standard input. start() must come first. Its first line reports the sign-in,
 * and waitFor() and resources() then look through the kept lines. The lists grow only as the
 * process's readyRead signals are handled, which the polling in XmppFixture::waitUntil waits on.
 * Standard error goes to m_errors only with ErrorsKept.
 */
#include "tests/platform/messaging/xmpp/PartnerProcess.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <unistd.h>

PartnerProcess::~PartnerProcess()
{
    // Continues the process before killing it, then waits up to 5 s for it to end.
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process.processId()), SIGCONT);
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool PartnerProcess::start(const ProsodyServer &server, const QString &name, const QString &store, int options)
{
    const XmppSettings settings = server.settings();
    // Without ErrorsKept, standard error goes straight to the test's own, so
    // readyReadStandardError never fires and errors() stays empty.
    m_process.setProcessChannelMode((options & ErrorsKept) ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { m_errors += QString::fromUtf8(m_process.readAllStandardError()); });
    if (options & QtEventDispatcher) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The copied system environment keeps everything else the child needs. QT_NO_GLIB=1 makes
        // Qt use its own event dispatcher.
        environment.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
    }
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
        // Only whole lines are taken. A partial line waits in the buffer until its newline
        // arrives.
        while (m_process.canReadLine())
            m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
    });
    // The relay argument is an empty string when RelayOnly is off, so the child always gets seven
    // arguments.
    m_process.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("call-partner"), QString::number(settings.port), settings.caFile, name,
                     QLatin1String(XmppFixture::Password), store,
                     (options & RelayOnly) ? QStringLiteral("relay-only") : QString()});
    // Its first line is the sign-in's outcome.
    XmppFixture::waitUntil([this] { return !m_lines.isEmpty() || m_process.state() == QProcess::NotRunning; }, StartMs);
    // value(0) is empty when no line came before the process died or StartMs ran out, so that case
    // returns false, as does any first line but "online".
    return m_lines.value(0) == QLatin1String("online");
}

bool PartnerProcess::waitForExit()
{
    // A crash, a nonzero exit code or no exit within the fixture's default wait all return false.
    return XmppFixture::waitUntil([this] { return m_process.state() == QProcess::NotRunning; })
        && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

std::optional<QString> PartnerProcess::waitFor(const QString &prefix, int timeoutMs)
{
    std::optional<QString> found;
    XmppFixture::waitUntil(
        [&] {
            // Each poll scans every line kept so far, including those from before this call, so a
            // line that already came matches at once.
            for (const QString &line : std::as_const(m_lines)) {
                if (line.startsWith(prefix))
                    found = line;
            }
            return found.has_value();
        },
        timeoutMs);
    return found;
}

void PartnerProcess::tell(const QString &line)
{
    m_process.write((line + QLatin1Char('\n')).toUtf8());
}

QString PartnerProcess::errors()
{
    // Picks up standard error still buffered that no readyRead signal has delivered yet.
    m_errors += QString::fromUtf8(m_process.readAllStandardError());
    return m_errors;
}

void PartnerProcess::signal(int number)
{
    ::kill(pid_t(m_process.processId()), number);
}

std::optional<ProcessResources> PartnerProcess::resources(const std::function<bool(const ProcessResources &)> &enough)
{
    // Answers already kept are skipped: parsing starts at the lines that come after this call.
    qsizetype seen = m_lines.size();
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, &ask, [this] { tell(QStringLiteral("resources")); });
    // The question is asked at once and then every 100 ms. The timer goes away with `ask` when
    // this returns.
    ask.start(100);
    tell(QStringLiteral("resources"));
    std::optional<ProcessResources> read;
    XmppFixture::waitUntil([&] {
        for (; seen < m_lines.size(); ++seen) {
            const QStringList figures = m_lines.at(seen).split(QLatin1Char(' '));
            // An answer is "resources" followed by five numbers, for example "resources 12 3 40
            // 1048576 2097152". The first three are read as int, the last two as long long, and
            // any other line is skipped.
            if (figures.size() != 6 || figures.first() != QLatin1String("resources"))
                continue;
            read = ProcessResources{figures.at(1).toInt(), figures.at(2).toInt(), figures.at(3).toInt(),
                                    figures.at(4).toLongLong(), figures.at(5).toLongLong()};
            // With no `enough`, the first answer ends the wait. Otherwise `read` holds the last
            // answer parsed when the wait times out, and nullopt if none came.
            if (!enough || enough(*read))
                return true;
        }
        return false;
    });
    return read;
}
