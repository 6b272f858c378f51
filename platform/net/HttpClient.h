#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

struct HttpError {
    // What went wrong, as a member would be told: the screens word each kind themselves.
    enum class Kind {
        NoConnection,  // refused, unreachable, host unknown, connection lost
        TimedOut,      // no answer within the request's time
        Insecure,      // the TLS handshake or the server's certificate failed
        Status,        // an answer with a status outside 200-299
        Other,
    };
    Kind kind = Kind::Other;
    // The detail, for the log ("Connection refused", "HTTP status 500").
    QString description;
    // The HTTP status, 0 when no answer arrived.
    int status = 0;
    QByteArray body;
};

// The app's HTTP client: form POST, multipart upload and GET, raw answer bytes back.
// A status outside 200-299, a lost connection or a time-out is a failure. A request whose
// transfer stalls for longer than its time-out (longer for uploads) ends as TimedOut, so no
// screen waits for ever on a silent server. Callbacks run on the main thread and only while
// `context` is alive; its destruction aborts the request.
class HttpClient : public QObject {
    Q_OBJECT
public:
    using Success = std::function<void(const QByteArray &body)>;
    using Failure = std::function<void(const HttpError &error)>;
    using FormFields = QList<QPair<QString, QString>>;

    struct Upload {
        QString name;
        QString fileName;
        QString contentType;
        QByteArray data;
    };

    explicit HttpClient(QObject *parent = nullptr);

    static HttpClient *shared();
    static void resetShared();

    // POST "application/x-www-form-urlencoded"; no fields gives an empty body.
    void postForm(const QUrl &url, const FormFields &fields, QObject *context, Success success, Failure failure);
    // multipart/form-data with the given parts and nothing else.
    void postMultipart(const QUrl &url, const QList<Upload> &parts, QObject *context, Success success, Failure failure);
    void get(const QUrl &url, QObject *context, Success success, Failure failure);
    // POST of `body` as it stands, with the headers and cache policy `request` carries.
    void post(const QNetworkRequest &request, const QByteArray &body, QObject *context, Success success, Failure failure);

    QNetworkAccessManager *manager() { return &m_manager; }

    // How long a transfer may stall before it ends as TimedOut.
    static constexpr int kRequestTimeoutMs = 20000;
    static constexpr int kUploadTimeoutMs = 120000;
    // Tests shorten them; the shared client starts with the values above.
    void setTimeouts(int requestMs, int uploadMs);

    static QByteArray formEncode(const FormFields &fields);

private:
    QNetworkRequest prepared(QNetworkRequest request, bool upload) const;
    void watch(QNetworkReply *reply, QObject *context, Success success, Failure failure);

    QNetworkAccessManager m_manager;
    int m_requestTimeoutMs = kRequestTimeoutMs;
    int m_uploadTimeoutMs = kUploadTimeoutMs;
};
