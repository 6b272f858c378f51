#pragma once

#include "platform/messaging/MessagingError.h"
#include "platform/messaging/xmpp/XmppSettings.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class XmppConnection;
class QNetworkReply;

// Attachments over HTTP file upload (XEP-0363): the server's upload service hands out a slot
// (a link to PUT the file to and one to GET it from), the sender puts the file, the message
// carries the GET link and the receiver downloads it. Links come from the server and from
// peers, so each one is checked before it is followed: only to the messaging domain, its
// subdomains and the upload service's domain (slots on any other host are refused); https
// only (loopback, http and an unchecked certificate only when the messaging server itself is
// on loopback and the settings trust it); no user information, no redirects; a download stops
// at `MaxDownloadBytes`.
class XmppFileTransfer : public QObject {
    Q_OBJECT
public:
    using Uploaded = std::function<void(const QString &url, const MessagingStatus &error)>;
    using Downloaded = std::function<void(const QByteArray &data, const MessagingStatus &error)>;

    static constexpr qint64 MaxDownloadBytes = 64 * 1024 * 1024;

    XmppFileTransfer(XmppConnection *connection, QObject *parent = nullptr);

    void setSettings(const XmppSettings &settings);
    // A new session: the upload service is looked up again.
    void reset();

    // `done` gets the link the file can be fetched from; called once while `context` lives.
    void upload(const QString &path, const QString &contentType, QObject *context, Uploaded done);
    void download(const QString &url, QObject *context, Downloaded done);

    bool isAcceptable(const QUrl &url) const;

private:
    void findService(std::function<void(const MessagingStatus &)> then);
    void put(const QUrl &putUrl, const QList<QPair<QByteArray, QByteArray>> &headers, const QString &path,
             const QString &contentType, const QString &getUrl, Uploaded done);
    QNetworkRequest request(const QUrl &url) const;
    void secure(QNetworkReply *reply) const;

    QPointer<XmppConnection> m_connection;
    XmppSettings m_settings;
    QNetworkAccessManager m_network;
    QString m_service;
    qint64 m_maxSize = 0;
    bool m_searching = false;
    QList<std::function<void(const MessagingStatus &)>> m_waiting;
};
