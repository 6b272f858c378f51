#pragma once

#include <QObject>
#include <QUrl>

// A stand-in for the Alipay and WeChat wallet apps, which a desktop does not have, so that a
// payment can be tried from start to end: on with the setting "SandboxWallet", and only while
// the app server is a local one (a loopback host, the sample server), never against a real
// operator's server. A payment it is handed asks the member to confirm in an alert and comes
// back to the app through the URL router with a success or a failure, as the wallet app would
// return it. It pays nothing.
class SandboxWallet : public QObject {
    Q_OBJECT
public:
    static SandboxWallet *shared();

    static bool isEnabled();
    // Whether an app-server host ("host[:port]") is this machine's.
    static bool isLocalServer(const QString &host);
    // Whether `url` is a wallet's ("alipay:", "weixin:") and the sandbox is on.
    static bool handles(const QUrl &url);

    // Shows the confirmation for a payment request; false for a request it cannot read.
    bool open(const QUrl &url);

private:
    bool openAlipay(const QUrl &url);
    bool openWeChat(const QUrl &url);
    void confirm(const QString &message, const QUrl &paid, const QUrl &cancelled);
};
