/*
 * Reads, checks and writes ICE candidates of a call. fromSdp splits an SDP candidate line into its
 * text fields, and fromFields checks each one before it builds a candidate, so both readers refuse
 * the same malformed input. toSdp writes a candidate back as a line. isReachable then filters
 * checked candidates by the kind of address they name.
 */
#include "platform/call/CallCandidate.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

namespace {
bool candidateFieldMatches(const QString &value, const char *pattern)
{
    // The anchored pattern must match the whole value, not just a part of it.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    return expression.match(value).hasMatch();
}

std::optional<qint64> candidateNumber(const QString &value, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    // toLongLong accepts a leading '+', so it is refused here; both bounds are inclusive.
    if (!ok || n < low || n > high || value.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return n;
}

bool isIpAddress(const QString &value)
{
    QHostAddress address;
    // Only IPv4 or IPv6 literals of at most 64 characters parse; host names are refused.
    return value.size() <= 64 && address.setAddress(value);
}
} // namespace

std::optional<CallCandidate> CallCandidate::fromFields(const Fields &fields)
{
    // Every field one word: one with a space in it would read as two on an SDP line.
    static const QRegularExpression space(QStringLiteral("\\s"));
    for (const QString *field : {&fields.foundation, &fields.component, &fields.priority, &fields.address, &fields.port,
                                 &fields.type, &fields.relatedAddress, &fields.relatedPort, &fields.generation}) {
        if (field->contains(space))
            return std::nullopt;
    }
    const std::optional<qint64> component = candidateNumber(fields.component, 1, 256);
    // The upper bound is 2^32 − 1, so the value fits the quint32 member.
    const std::optional<qint64> priority = candidateNumber(fields.priority, 0, 4294967295LL);
    const std::optional<qint64> port = candidateNumber(fields.port, 1, 65535);
    if (!component || !priority || !port || !candidateFieldMatches(fields.foundation, "[A-Za-z0-9+/]{1,32}")
        || !isIpAddress(fields.address) || !candidateFieldMatches(fields.type, "host|srflx|prflx|relay"))
        return std::nullopt;
    // A related address goes with its port.
    if (fields.relatedAddress.isEmpty() != fields.relatedPort.isEmpty())
        return std::nullopt;
    CallCandidate candidate;
    candidate.foundation = fields.foundation;
    candidate.component = int(*component);
    candidate.priority = quint32(*priority);
    candidate.address = fields.address;
    candidate.port = int(*port);
    candidate.type = fields.type;
    if (!fields.relatedAddress.isEmpty()) {
        // A related port may be 0, while the candidate's own port starts at 1.
        const std::optional<qint64> related = candidateNumber(fields.relatedPort, 0, 65535);
        if (!isIpAddress(fields.relatedAddress) || !related)
            return std::nullopt;
        candidate.relatedAddress = fields.relatedAddress;
        candidate.relatedPort = int(*related);
    }
    // A missing or out-of-range generation becomes 0 instead of refusing the candidate.
    candidate.generation = int(candidateNumber(fields.generation, 0, 255).value_or(0));
    return candidate;
}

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
    Fields fields{parts.at(0), parts.at(1), parts.at(3), parts.at(4), parts.at(5), parts.at(7), {}, {}, {}};
    // Key/value pairs follow from part 8. Unknown keys are ignored, a trailing key without a value
    // is dropped, and a repeated key keeps its last value.
    for (int i = 8; i + 1 < parts.size(); i += 2) {
        const QString &key = parts.at(i);
        const QString &value = parts.at(i + 1);
        if (key == QLatin1String("raddr"))
            fields.relatedAddress = value;
        else if (key == QLatin1String("rport"))
            fields.relatedPort = value;
        else if (key == QLatin1String("generation"))
            fields.generation = value;
    }
    return fromFields(fields);
}

QString CallCandidate::toSdp() const
{
    // The transport is always written as "UDP", and the generation is not written.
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
    // An unparsable address gives a null host and is not tried.
    if (host.isNull() || host.isMulticast() || host.isBroadcast() || host.isLinkLocal())
        return false;
    if (host == QHostAddress::AnyIPv4 || host == QHostAddress::AnyIPv6)
        return false;
    return loopbackAllowed || !host.isLoopback();
}
