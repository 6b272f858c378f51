#include "platform/call/CallCandidate.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

namespace {
bool candidateFieldMatches(const QString &value, const char *pattern)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    return expression.match(value).hasMatch();
}

std::optional<qint64> candidateNumber(const QString &value, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok || n < low || n > high || value.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return n;
}

bool isIpAddress(const QString &value)
{
    QHostAddress address;
    return value.size() <= 64 && address.setAddress(value);
}
} // namespace

std::optional<CallCandidate> CallCandidate::fromSdp(const QString &line)
{
    QString text = line.trimmed();
    if (text.startsWith(QLatin1String("a=")))
        text = text.mid(2);
    if (!text.startsWith(QLatin1String("candidate:")))
        return std::nullopt;
    const QStringList parts = text.mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 8 || parts.at(2).compare(QLatin1String("udp"), Qt::CaseInsensitive) != 0
        || parts.at(6) != QLatin1String("typ"))
        return std::nullopt;
    const std::optional<qint64> component = candidateNumber(parts.at(1), 1, 256);
    const std::optional<qint64> priority = candidateNumber(parts.at(3), 0, 4294967295LL);
    const std::optional<qint64> port = candidateNumber(parts.at(5), 1, 65535);
    CallCandidate candidate;
    candidate.foundation = parts.at(0);
    candidate.address = parts.at(4);
    candidate.type = parts.at(7);
    if (!component || !priority || !port || !candidateFieldMatches(candidate.foundation, "[A-Za-z0-9+/]{1,32}")
        || !isIpAddress(candidate.address) || !candidateFieldMatches(candidate.type, "host|srflx|prflx|relay"))
        return std::nullopt;
    candidate.component = int(*component);
    candidate.priority = quint32(*priority);
    candidate.port = int(*port);
    for (int i = 8; i + 1 < parts.size(); i += 2) {
        const QString &key = parts.at(i);
        const QString &value = parts.at(i + 1);
        if (key == QLatin1String("raddr")) {
            if (!isIpAddress(value))
                return std::nullopt;
            candidate.relatedAddress = value;
        } else if (key == QLatin1String("rport")) {
            const std::optional<qint64> related = candidateNumber(value, 0, 65535);
            if (!related)
                return std::nullopt;
            candidate.relatedPort = int(*related);
        } else if (key == QLatin1String("generation")) {
            candidate.generation = int(candidateNumber(value, 0, 255).value_or(0));
        }
    }
    // A related address goes with its port.
    if (candidate.relatedAddress.isEmpty() != (candidate.relatedPort < 0))
        return std::nullopt;
    return candidate;
}

QString CallCandidate::toSdp() const
{
    QString line = QStringLiteral("candidate:%1 %2 UDP %3 %4 %5 typ %6")
                       .arg(foundation)
                       .arg(component)
                       .arg(priority)
                       .arg(address)
                       .arg(port)
                       .arg(type);
    if (!relatedAddress.isEmpty())
        line += QStringLiteral(" raddr %1 rport %2").arg(relatedAddress).arg(relatedPort);
    return line;
}

bool CallCandidate::isReachable(bool loopbackAllowed) const
{
    const QHostAddress host(address);
    if (host.isNull() || host.isMulticast() || host.isBroadcast() || host.isLinkLocal())
        return false;
    if (host == QHostAddress::AnyIPv4 || host == QHostAddress::AnyIPv6)
        return false;
    return loopbackAllowed || !host.isLoopback();
}
