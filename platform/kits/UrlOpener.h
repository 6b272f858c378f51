#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// Hands addresses to the system: web pages to the browser, "tel:" numbers to the dialler
// after the member confirms the call (telling the member when the desktop has none), links for
// other apps ("geo:", "sms:") to the app the desktop names for their scheme, and to nothing when
// it names none. Tests (or a platform without a browser) put a handler in front that receives
// every address instead.
class UrlOpener : public QObject {
    Q_OBJECT
public:
    UrlOpener();

    static UrlOpener *shared();

    // Receives every address from now on; returns whether it was opened. An empty handler
    // gives the addresses back to the system.
    void setHandler(std::function<bool(const QUrl &url)> handler);
    // The program the system's addresses go to, with the address as its one argument and the
    // member's own environment (AppEnvironment), not the app's: on a freedesktop desktop
    // (xcb, Wayland) "xdg-open", which Qt would start with the app's. Empty (elsewhere, or
    // without xdg-open): Qt's desktop services open them.
    void setLauncher(const QString &program) { m_launcher = program; }

    // False for an empty or invalid address.
    bool openURL(const QUrl &url);

    // An http or https address with a host: what a download or web link from outside may open.
    static bool isWebAddress(const QUrl &url);

    // The digits of `text` (a leading "+" kept) up to its first pause or extension mark; empty
    // when none.
    static QString dialableNumber(const QString &text);

    // The address that asks before dialling `number` (as dialableNumber gives it). The number is
    // the address's path ("telprompt:05511234"): as a host ("telprompt://05511234") a number of
    // digits alone is read as an IPv4 address and dialled as 022146156.
    static QUrl dialURL(const QString &number);

private:
    bool openWithSystem(const QUrl &url);
    bool launch(const QUrl &url);

    std::function<bool(const QUrl &url)> m_handler;
    QString m_launcher;
};
