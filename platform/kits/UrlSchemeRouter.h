#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class QLocalServer;
class QLocalSocket;

// The app's URL schemes on a desktop. URLs come in as command-line arguments or from a later
// instance of the app (one instance per user: later ones hand their URLs over a local socket
// and end), and go to one receiver, the application delegate. Outgoing URLs of a wallet app go
// to the sandbox wallet when it is on; nothing else can open them here.
class UrlSchemeRouter : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<bool(const QUrl &url)>;

    static UrlSchemeRouter *shared();

    // The schemes the app answers to ("velmora" always; the kits add theirs). Any other
    // scheme coming in is dropped.
    QStringList schemes() const { return m_schemes; }
    void addScheme(const QString &scheme);
    bool isAppScheme(const QUrl &url) const;

    // The open-URL handler, run while `context` lives. URLs that came before it are handed
    // to it once the current event is done.
    void setReceiver(QObject *context, Receiver receiver);

    // As the system's openURL: a URL of the app's own schemes comes back to the receiver after
    // the current event; a wallet's URL goes to the sandbox wallet when that is on. False when
    // nothing here can open the URL.
    bool openURL(const QUrl &url);
    bool canOpenURL(const QUrl &url) const;

    // Start-up. When an instance already listens under `serverName`, hands it the URLs among
    // `arguments` and answers false: this process has nothing more to do. Otherwise listens
    // for later instances (same user only), keeps those URLs for the receiver and answers true.
    bool startInstance(const QStringList &arguments, const QString &serverName = defaultServerName());
    // A socket in the user's private runtime folder.
    static QString defaultServerName();
    // The arguments after the program name that read as URLs with a scheme.
    static QList<QUrl> urlsInArguments(const QStringList &arguments);

    // A URL from its text. Some returns name a host no URL host may hold ("platformId=wechat"):
    // those keep it as the start of an opaque path ("wx1:platformId=wechat"), where hostOf()
    // finds it. Invalid for anything else that is not a URL.
    static QUrl urlFromText(const QString &text);
    // The host as the system reads it, in lower case.
    static QString hostOf(const QUrl &url);

    // The kits' URLs carry one JSON object as their percent-encoded query.
    static QUrl urlWithJson(const QString &scheme, const QString &host, const QVariantMap &json);
    static QVariantMap jsonInUrl(const QUrl &url);

Q_SIGNALS:
    // A later instance was started: the window should come to the front.
    void activationRequested();

private:
    void receive(const QUrl &url);
    void deliverPending();
    void readHandOff(QLocalSocket *socket);

    QStringList m_schemes{QStringLiteral("velmora")};
    QPointer<QObject> m_context;
    Receiver m_receiver;
    QList<QUrl> m_pending;
    bool m_deliveryQueued = false;
    QLocalServer *m_server = nullptr;
};
