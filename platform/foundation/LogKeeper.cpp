/*
 * A bounded in-memory copy of Qt's log is kept through a message handler. keep masks each message,
 * stamps it with UTC time and level, trims it, and stores it under s_mutex. It then forwards the
 * masked text to the handler it displaced. install and uninstall swap the handler in and out under
 * the same mutex, and the readers copy or clear the store under it.
 */
#include "platform/foundation/LogKeeper.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <deque>

namespace {
QMutex s_mutex;
std::deque<QString> s_lines;
QtMessageHandler s_previous = nullptr;
bool s_installed = false;

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    // Reached only for a message type outside the enum.
    return "log";
}

void keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString masked = LogKeeper::redacted(message);
    QString line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u' ' + QLatin1String(levelName(type)) + u' ' + masked;
    // A cut line is kMaximumLineLength characters plus the ellipsis.
    if (line.size() > LogKeeper::kMaximumLineLength)
        line = line.left(LogKeeper::kMaximumLineLength) + QStringLiteral("…");
    QtMessageHandler previous = nullptr;
    {
        const QMutexLocker lock(&s_mutex);
        s_lines.push_back(std::move(line));
        while (qsizetype(s_lines.size()) > LogKeeper::kMaximumLines)
            s_lines.pop_front();
        previous = s_previous;
    }
    // Called outside the lock: a handler that logs again re-enters keep, which would block on the
    // non-recursive mutex if it were still held. The previous handler gets the masked message
    // without the stamp and level.
    if (previous)
        previous(type, context, masked);
}
} // namespace

void LogKeeper::install()
{
    const QMutexLocker lock(&s_mutex);
    if (s_installed)
        return;
    s_installed = true;
    s_previous = qInstallMessageHandler(keep);
}

void LogKeeper::uninstall()
{
    const QMutexLocker lock(&s_mutex);
    if (!s_installed)
        return;
    qInstallMessageHandler(s_previous);
    s_previous = nullptr;
    s_installed = false;
}

bool LogKeeper::isInstalled()
{
    const QMutexLocker lock(&s_mutex);
    return s_installed;
}

QStringList LogKeeper::recentLines()
{
    const QMutexLocker lock(&s_mutex);
    return QStringList(s_lines.begin(), s_lines.end());
}

void LogKeeper::clear()
{
    const QMutexLocker lock(&s_mutex);
    s_lines.clear();
}

QString LogKeeper::redacted(const QString &line)
{
    // A key, its closing quote, a separator (":", "=", "," of a logged map entry), an optional
    // "QVariant(QString, " and an opening quote, then the value up to a quote, space or
    // delimiter.
    static const QRegularExpression secret(
        QStringLiteral(R"(((?:pass_?word|passwd|pwd|token|secret|[a-z_]*key)["']?\s*(?:[:=,]|=>)\s*(?:QVariant\(\w+,\s*)?["']?)([^"'\s,;&)}\]]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QString result = line;
    // Group 1 keeps the key and separator, so only the value becomes "***": "token": "abc" ->
    // "token": "***", and pwd=abc&x=1 -> pwd=***&x=1.
    result.replace(secret, QStringLiteral("\\1***"));
    return result;
}
