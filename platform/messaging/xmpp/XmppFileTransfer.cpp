/*
 * Uploads and downloads attachment files over HTTP for the messaging client. An upload first finds
 * the server's upload service through findService, which runs once per session until reset clears
 * it; it then asks the service for a slot, checks both slot links with isAcceptable, and PUTs the
 * file. A download checks its link the same way and GETs it into memory, capped at
 * MaxDownloadBytes. request builds every HTTP request with the transfer timeout and the configured
 * CA file, and secure lets certificate errors pass for a loopback trial server only. Each public
 * operation answers through a callback that is skipped once its non-null context object is gone.
 */
#include "platform/messaging/xmpp/XmppFileTransfer.h"

#include "platform/messaging/xmpp/XmppConnection.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <memory>

namespace {
// Sixty seconds, given to setTransferTimeout: a transfer that moves no data for this long is
// aborted and ends in a failure.
constexpr int kTransferTimeoutMs = 60000;

MessagingStatus transferFailure(const QString &what)
{
    return messagingFailure(MessagingErrorCode::FileUnavailable, what);
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

XmppFileTransfer::XmppFileTransfer(XmppConnection *connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
    // Redirects are never followed. A 3xx reply finishes with its own status, which put and
    // download treat as a failure, so a checked link cannot lead on to an unchecked host.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void XmppFileTransfer::setSettings(const XmppSettings &settings)
{
    m_settings = settings;
}

// Only the found service and its size limit are cleared, so the next upload runs findService
// again. The waiting callbacks and the search flag are left as they are.
void XmppFileTransfer::reset()
{
    m_service.clear();
    m_maxSize = 0;
}

bool XmppFileTransfer::isAcceptable(const QUrl &url) const
{
    // Links that do not parse, that have no host, or that carry user information (such as a name
    // before an "@") are refused before any host check.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    // Files come from the messaging server's own hosts: a peer's link cannot send the member's
    // device to a host of the peer's choosing, nor to the device's own loopback unless the
    // messaging server itself runs there (a local trial server).
    const QString host = url.host().toLower();
    const QString domain = m_settings.domain.toLower();
    const bool localServer = m_settings.isTrialServer();
    if (isLoopbackHost(host) && !localServer)
        return false;
    // For the domain "example.org", the hosts "example.org" and "files.example.org" pass, but
    // "badexample.org" fails, since the suffix must start with a dot. The upload service's own
    // domain also passes, and so does loopback when the server is a local trial one.
    const bool serverHost = host == domain || host.endsWith(QLatin1Char('.') + domain) ||
        host == Jid::domain(m_service).toLower() || (localServer && isLoopbackHost(host));
    if (!serverHost)
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Plain http is allowed only for a loopback host of a local trial server; every other accepted
    // link must be https.
    return scheme == QLatin1String("http") && localServer && isLoopbackHost(host);
}

QNetworkRequest XmppFileTransfer::request(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    // The CA file's certificates are added to the default ones rather than replacing them, so
    // publicly trusted servers still verify.
    if (!m_settings.caFile.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(m_settings.caFile));
        request.setSslConfiguration(ssl);
    }
    return request;
}

// A loopback trial server's own certificate is not checked, as for its XMPP stream.
void XmppFileTransfer::secure(QNetworkReply *reply) const
{
    // Certificate errors are ignored only when the settings do not demand checked TLS and the
    // reply's own host is loopback. Every other reply keeps Qt's normal verification.
    if (m_settings.requiresCheckedTls() || !isLoopbackHost(reply->url().host()))
        return;
    connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
}

void XmppFileTransfer::findService(std::function<void(const MessagingStatus &)> then)
{
    // Once a service is known, the caller is answered at once and nothing is sent.
    if (!m_service.isEmpty()) {
        then({});
        return;
    }
    // Every caller is queued. Only the first starts a search, and later callers wait for that same
    // search's answer.
    m_waiting.append(std::move(then));
    if (m_searching || !m_connection)
        return;
    m_searching = true;
    const auto finish = [this](const MessagingStatus &error) {
        m_searching = false;
        // The queue is swapped out before the calls, so a callback that starts another upload
        // queues into a fresh list instead of the one being walked.
        const auto waiting = std::exchange(m_waiting, {});
        for (const auto &callback : waiting)
            callback(error);
    };
    XmppStanza items(QStringLiteral("iq"));
    items.setAttribute(QStringLiteral("type"), QStringLiteral("get"))
        .setAttribute(QStringLiteral("to"), m_settings.domain);
    items.addChild(XmppStanza(QStringLiteral("query"), XmppNs::DiscoItems));
    m_connection->request(items, this, [this, finish](const XmppStanza &reply, const MessagingStatus &error) {
        if (error) {
            finish(error);
            return;
        }
        // Each item the server's disco#items lists is a candidate service. Items without a jid are
        // removed, so an empty attribute is never asked.
        QStringList candidates;
        for (const XmppStanza &item :
             reply.child(QStringLiteral("query"), XmppNs::DiscoItems).childrenNamed(QStringLiteral("item")))
            candidates.append(item.attribute(QStringLiteral("jid")));
        candidates.removeAll(QString());
        if (candidates.isEmpty() || !m_connection) {
            finish(transferFailure(QStringLiteral("the messaging server offers no file upload")));
            return;
        }
        // A shared count of the info answers still due lets the last one tell whether none offered
        // upload.
        auto remaining = std::make_shared<int>(int(candidates.size()));
        for (const QString &jid : std::as_const(candidates)) {
            XmppStanza info(QStringLiteral("iq"));
            info.setAttribute(QStringLiteral("type"), QStringLiteral("get")).setAttribute(QStringLiteral("to"), jid);
            info.addChild(XmppStanza(QStringLiteral("query"), XmppNs::DiscoInfo));
            m_connection->request(
                info, this, [this, jid, remaining, finish](const XmppStanza &answer, const MessagingStatus &failed) {
                    --*remaining;
                    const XmppStanza &query = answer.child(QStringLiteral("query"), XmppNs::DiscoInfo);
                    bool offersUpload = false;
                    for (const XmppStanza &feature : query.childrenNamed(QStringLiteral("feature")))
                        offersUpload = offersUpload || feature.attribute(QStringLiteral("var")) == XmppNs::Upload;
                    // The first successful answer that lists the upload feature wins. finish
                    // clears m_searching, so later answers, even ones that also offer upload,
                    // change nothing.
                    if (!failed && offersUpload && m_service.isEmpty() && m_searching) {
                        m_service = jid;
                        // The max-file-size value of the upload form. When it is missing or not a
                        // number this is 0, which upload reads as no limit.
                        m_maxSize = XmppMessageCodec::formValue(query, XmppNs::Upload, QStringLiteral("max-file-size"))
                                        .toLongLong();
                        finish({});
                        return;
                    }
                    // A failure is reported only once every candidate has answered and none
                    // offered upload while the search was still open.
                    if (*remaining == 0 && m_searching)
                        finish(transferFailure(QStringLiteral("the messaging server offers no file upload")));
                });
        }
    });
}

void XmppFileTransfer::upload(const QString &path, const QString &contentType, QObject *context, Uploaded done)
{
    // With a null context the answer is always given. With a non-null one, the guard turns to null
    // when the object is destroyed and the answer is silently skipped.
    const QPointer<QObject> guard(context);
    const bool tied = context != nullptr;
    const auto answer = [guard, tied, done](const QString &url, const MessagingStatus &error) {
        if (done && (!tied || guard))
            done(url, error);
    };
    const QFileInfo file(path);
    if (!file.isFile()) {
        answer({}, transferFailure(QStringLiteral("attachment file unavailable")));
        return;
    }
    findService([this, path, contentType, size = file.size(), answer](const MessagingStatus &error) {
        if (error || !m_connection) {
            // A successful search with a vanished connection has no error to pass on, so the
            // fallback "not connected" failure is given instead.
            answer({}, error.value_or(*transferFailure(QStringLiteral("not connected"))));
            return;
        }
        // With a 10 MB limit, a 12 MB file is refused here, before any slot is asked for. A limit
        // of 0 lets any size through.
        if (m_maxSize > 0 && size > m_maxSize) {
            answer({}, transferFailure(QStringLiteral("the file is larger than the server takes")));
            return;
        }
        XmppStanza iq(QStringLiteral("iq"));
        iq.setAttribute(QStringLiteral("type"), QStringLiteral("get")).setAttribute(QStringLiteral("to"), m_service);
        iq.addChild(XmppStanza(QStringLiteral("request"), XmppNs::Upload))
            .setAttribute(QStringLiteral("filename"), QFileInfo(path).fileName())
            .setAttribute(QStringLiteral("size"), QString::number(size))
            .setAttribute(QStringLiteral("content-type"), contentType);
        m_connection->request(
            iq, this, [this, path, contentType, answer](const XmppStanza &reply, const MessagingStatus &failed) {
                if (failed) {
                    answer({}, failed);
                    return;
                }
                const XmppStanza &slot = reply.child(QStringLiteral("slot"), XmppNs::Upload);
                // StrictMode makes a malformed link invalid instead of tolerantly repaired, so
                // isAcceptable refuses it.
                const QUrl putUrl(slot.child(QStringLiteral("put")).attribute(QStringLiteral("url")), QUrl::StrictMode);
                const QString getUrl = slot.child(QStringLiteral("get")).attribute(QStringLiteral("url"));
                // Both links come from the server's answer and are checked, since the GET link is
                // what the message later carries to peers.
                if (!isAcceptable(putUrl) || !isAcceptable(QUrl(getUrl, QUrl::StrictMode))) {
                    answer({}, transferFailure(QStringLiteral("the upload slot is not usable")));
                    return;
                }
                // Only the headers the protocol lets the server set.
                QList<QPair<QByteArray, QByteArray>> headers;
                for (const XmppStanza &header :
                     slot.child(QStringLiteral("put")).childrenNamed(QStringLiteral("header"))) {
                    const QString name = header.attribute(QStringLiteral("name"));
                    const QString value = header.text();
                    const bool allowed = name.compare(QStringLiteral("Authorization"), Qt::CaseInsensitive) == 0 ||
                        name.compare(QStringLiteral("Cookie"), Qt::CaseInsensitive) == 0 ||
                        name.compare(QStringLiteral("Expires"), Qt::CaseInsensitive) == 0;
                    // Values holding CR or LF are dropped, so a header value cannot start another
                    // header line.
                    if (allowed && !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
                        headers.append({name.toLatin1(), value.toUtf8()});
                }
                // put gets the same guarded answer, so a destroyed context still silences the
                // final result.
                put(putUrl, headers, path, contentType, getUrl, answer);
            });
    });
}

void XmppFileTransfer::put(const QUrl &putUrl, const QList<QPair<QByteArray, QByteArray>> &headers, const QString &path,
                           const QString &contentType, const QString &getUrl, Uploaded done)
{
    // The file is opened here, by path again, so a file removed since upload checked it fails
    // cleanly.
    auto *file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        done({}, transferFailure(QStringLiteral("attachment file unavailable")));
        return;
    }
    QNetworkRequest put = request(putUrl);
    put.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    put.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
    for (const auto &[name, value] : headers)
        put.setRawHeader(name, value);
    QNetworkReply *reply = m_network.put(put, file);
    // The file becomes the reply's child: the reply reads it while sending and deletes it along
    // with itself.
    file->setParent(reply);
    secure(reply);
    connect(reply, &QNetworkReply::finished, this, [reply, getUrl, done] {
        // deleteLater waits for the event loop, so the reply's status and error can still be read
        // below.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Any network error or non-2xx status fails, a 3xx from a refused redirect included. With
        // no HTTP answer at all the status is 0.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            done({}, transferFailure(QStringLiteral("upload failed: %1").arg(status)));
            return;
        }
        done(getUrl, {});
    });
}

void XmppFileTransfer::download(const QString &url, QObject *context, Downloaded done)
{
    const QPointer<QObject> guard(context);
    const bool tied = context != nullptr;
    const auto answer = [guard, tied, done](const QByteArray &data, const MessagingStatus &error) {
        if (done && (!tied || guard))
            done(data, error);
    };
    const QUrl link(url, QUrl::StrictMode);
    if (!isAcceptable(link)) {
        answer({}, transferFailure(QStringLiteral("attachment link refused")));
        return;
    }
    QNetworkReply *reply = m_network.get(request(link));
    secure(reply);
    auto received = std::make_shared<QByteArray>();
    // Bytes are gathered as they come, and the reply is aborted as soon as the total passes the
    // cap, so a huge answer is never read whole.
    connect(reply, &QNetworkReply::readyRead, reply, [reply, received] {
        received->append(reply->readAll());
        if (received->size() > MaxDownloadBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, received, answer] {
        reply->deleteLater();
        // Whatever arrived after the last readyRead is added before the size is checked again.
        received->append(reply->readAll());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only 200 counts, so a partial 206 or any redirect fails. An aborted, oversized download
        // fails here through both its error and its size.
        if (reply->error() != QNetworkReply::NoError || status != 200 || received->size() > MaxDownloadBytes) {
            answer({}, transferFailure(QStringLiteral("attachment unavailable")));
            return;
        }
        answer(*received, {});
    });
}
