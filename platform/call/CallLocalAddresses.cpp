/*
 * Chooses the local addresses a call's ICE gathers on and lists this machine's usable ones. choose
 * uses isLoopback to test each server host, and only then joins loopback to the addresses
 * machine() reads from Qt's interface list.
 */
#include "platform/call/CallLocalAddresses.h"

#include <QNetworkInterface>

bool CallLocalAddresses::isLoopback(const QString &host)
{
    // " LocalHost " counts, as do names ending in ".localhost" and loopback literals of either
    // family; other names are not resolved.
    const QString name = host.trimmed().toLower();
    return name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"))
        || QHostAddress(name).isLoopback();
}

QStringList CallLocalAddresses::choose(const QStringList &configured, const QStringList &serverHosts,
                                       const QList<QHostAddress> &machine)
{
    if (!configured.isEmpty())
        return configured;
    QStringList loopback;
    for (const QString &host : serverHosts) {
        if (!isLoopback(host))
            continue;
        const QString address = QHostAddress(host.trimmed()).protocol() == QAbstractSocket::IPv6Protocol
            ? QStringLiteral("::1")
            : QStringLiteral("127.0.0.1");
        if (!loopback.contains(address))
            loopback.append(address);
    }
    if (machine.isEmpty())
        return loopback.isEmpty() ? QStringList{QStringLiteral("127.0.0.1")} : loopback;
    // No server on loopback: empty, which leaves the choice to libnice.
    if (loopback.isEmpty())
        return {};
    // Naming any address replaces libnice's own choice: the machine's others are named too.
    QStringList addresses;
    for (const QHostAddress &address : machine)
        addresses.append(address.toString());
    return addresses + loopback;
}

QList<QHostAddress> CallLocalAddresses::machine()
{
    QList<QHostAddress> addresses;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        // Interfaces that are down, not running or loopback are skipped whole; the address test
        // below also drops loopback and link-local addresses found on other interfaces.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (!address.isLoopback() && !address.isLinkLocal() && !address.isNull())
                addresses.append(address);
        }
    }
    return addresses;
}
