/*
 * Runs the app's HTTP requests through one QNetworkAccessManager. Each public call builds a
 * request, gives it a default transfer time-out when it has none and starts it, then hands the
 * reply to watch. watch ties the reply's life to a context object. When the reply finishes, watch
 * runs the success or the failure callback, with errors sorted into kinds for the screens. One
 * shared client lives in SharedInstance and can be reset.
 */
#include "platform/net/HttpClient.h"

#include "platform/foundation/SharedInstance.h"

#include <QHttpMultiPart>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {
HttpError::Kind kindOf(QNetworkReply::NetworkError error, int status)
{
    switch (error) {
    case QNetworkReply::NoError:
        // NoError reaches here only when the status check failed: a status gives Status, and none
        // gives Other.
        return status != 0 ? HttpError::Kind::Status : HttpError::Kind::Other;
    // A context that goes disconnects its callbacks before it aborts, so a cancel that
    // reaches them is the transfer time-out.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return HttpError::Kind::TimedOut;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpError::Kind::NoConnection;
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        return HttpError::Kind::Insecure;
    default:
        // Any other error that came with an HTTP answer, such as Qt's error for a 404, counts as
        // Status.
        return status != 0 ? HttpError::Kind::Status : HttpError::Kind::Other;
    }
}
} // namespace

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
{
    // Redirects are followed as a browser would, never from https down to http.
    m_manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void HttpClient::setTimeouts(int requestMs, int uploadMs)
{
    m_requestTimeoutMs = requestMs;
    m_uploadTimeoutMs = uploadMs;
}

QNetworkRequest HttpClient::prepared(QNetworkRequest request, bool upload) const
{
    // A time-out already set on the request wins; 0 means none was set, and then the upload or
    // request default applies.
    if (request.transferTimeout() == 0)
        request.setTransferTimeout(upload ? m_uploadTimeoutMs : m_requestTimeoutMs);
    return request;
}

HttpClient *HttpClient::shared()
{
    return SharedInstance<HttpClient>::holder().get();
}

void HttpClient::resetShared()
{
    SharedInstance<HttpClient>::holder().reset();
}

QByteArray HttpClient::formEncode(const FormFields &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Names and values are percent-encoded separately: the pair "a b" and "x&y" becomes
        // "a%20b=x%26y".
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

void HttpClient::postForm(const QUrl &url, const FormFields &fields, QObject *context, Success success, Failure failure)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    watch(m_manager.post(prepared(request, false), formEncode(fields)), context, std::move(success), std::move(failure));
}

void HttpClient::postMultipart(const QUrl &url, const QList<Upload> &parts, QObject *context, Success success,
                               Failure failure)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const Upload &upload : parts) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(upload.name, upload.fileName));
        part.setHeader(QNetworkRequest::ContentTypeHeader, upload.contentType);
        part.setBody(upload.data);
        multi->append(part);
    }
    QNetworkReply *reply = m_manager.post(prepared(QNetworkRequest(url), true), multi);
    // The multipart body must outlive the upload; parenting it to the reply frees it together with
    // the reply.
    multi->setParent(reply);
    watch(reply, context, std::move(success), std::move(failure));
}

void HttpClient::get(const QUrl &url, QObject *context, Success success, Failure failure)
{
    watch(m_manager.get(prepared(QNetworkRequest(url), false)), context, std::move(success), std::move(failure));
}

void HttpClient::post(const QNetworkRequest &request, const QByteArray &body, QObject *context, Success success,
                      Failure failure)
{
    watch(m_manager.post(prepared(request, false), body), context, std::move(success), std::move(failure));
}

void HttpClient::watch(QNetworkReply *reply, QObject *context, Success success, Failure failure)
{
    // Every call needs a context, because callbacks run only through connections to it.
    Q_ASSERT(context);
    // The reply dies with its context, so no callback can reach a destroyed receiver.
    QPointer<QNetworkReply> guard(reply);
    // The reply is this connection's receiver, so the connection goes if the reply is deleted
    // first; the guard also covers a reply deleted in between.
    connect(context, &QObject::destroyed, reply, [guard, context] {
        if (guard) {
            // The context is going: its callbacks must not run from the abort.
            QObject::disconnect(guard, nullptr, context, nullptr);
            guard->abort();
            guard->deleteLater();
        }
    });
    // With context as the receiver, Qt runs this on context's thread and drops the connection when
    // context is destroyed.
    connect(reply, &QNetworkReply::finished, context,
            [reply, success = std::move(success), failure = std::move(failure)] {
                // Deleted later rather than now, so the reads below still work on the reply.
                reply->deleteLater();
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QByteArray body = reply->readAll();
                // Local files ("file:", "qrc:") carry no HTTP status.
                const bool ok = reply->error() == QNetworkReply::NoError
                    && ((status >= 200 && status < 300) || (status == 0 && !reply->url().scheme().startsWith(QLatin1String("http"))));
                if (ok) {
                    if (success)
                        success(body);
                    return;
                }
                HttpError error;
                error.status = status;
                error.body = body;
                error.kind = kindOf(reply->error(), status);
                // Qt's text is in the member's language; the error's name reads the same in any.
                error.description = QStringLiteral("%1 (%2)").arg(
                    reply->errorString(), QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error())));
                // Without a Qt error the description names the status instead, e.g. "Request
                // failed: HTTP status 500".
                if (reply->error() == QNetworkReply::NoError)
                    error.description = QStringLiteral("Request failed: HTTP status %1").arg(status);
                else if (error.kind == HttpError::Kind::TimedOut)
                    error.description = QStringLiteral("No answer in time: %1").arg(error.description);
                // With no failure callback the error is dropped without a trace.
                if (failure)
                    failure(error);
            });
}
