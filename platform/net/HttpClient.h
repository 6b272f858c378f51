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
    // The text shown to the member ("Error transferring ... server replied: Internal Server Error").
    QString description;
    // The HTTP status, 0 when no answer arrived.
    int status = 0;
    QByteArray body;
};

// The app's HTTP client: form POST, multipart upload and GET, raw answer bytes back.
// A status outside 200-299, a lost connection or a time-out is a failure. Callbacks run on
// the main thread and only while `context` is alive; its destruction aborts the request.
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

    static QByteArray formEncode(const FormFields &fields);

private:
    void watch(QNetworkReply *reply, QObject *context, Success success, Failure failure);

    QNetworkAccessManager m_manager;
};
