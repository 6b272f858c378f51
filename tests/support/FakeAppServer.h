#pragma once

#include "tests/support/RecordedRequest.h"

#include <QHash>
#include <QHttpServer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QVariantMap>

#include <map>

// A local stand-in for the app server: records every request and plays scripted answers.
// Every path lands in one handler, so the app's URLs need no registration.
class FakeAppServer : public QObject {
    Q_OBJECT
public:
    // Listens on 127.0.0.1 on a free port.
    explicit FakeAppServer(QObject *parent = nullptr);
    ~FakeAppServer() override;

    // A status that scripts silence: the connection stays open and nothing is written back.
    static constexpr int kNoAnswer = 0;
    // The app's request time-out once a silence is scripted, so a test sees its client give up.
    static constexpr int kGiveUpMs = 1000;

    // Scripts the answer for `path` (as in RecordedRequest::path). Several answers on one path
    // are played in order; the last one stays. A path with no script answers 404 with a JSON body.
    // `delayMs` holds the answer back in real time, independent of the app's Scheduler. With
    // `status` kNoAnswer the server never answers, and the app's requests time out after
    // kGiveUpMs.
    void reply(const QString &path, const QByteArray &body, int status = 200, int delayMs = 0,
               const QByteArray &contentType = "application/json");
    void replyJson(const QString &path, const QVariantMap &json, int status = 200, int delayMs = 0);

    QString host() const; // "127.0.0.1:port"
    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:port/mirvo/"

    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requests(const QString &path) const;
    // A default RecordedRequest when none came for `path`.
    RecordedRequest lastRequest(const QString &path) const;
    // Forgets recorded requests and scripted answers; answers already in flight still go out.
    void clear();
    // Forgets the answers scripted for `path` only, so the next one scripted is played next.
    void forget(const QString &path);
    // Spins the event loop until `n` requests in all have arrived.
    bool waitForRequests(int n, int timeoutMs = 5000);

    // Points BuildSettings "AppServerHost" / "VersionServiceHost" at this server, over http.
    void useAsAppServer() const;
    void useAsVersionService() const;

private:
    struct Answer {
        QByteArray body;
        int status = 200;
        int delayMs = 0;
        QByteArray contentType;
    };
    struct Pending {
        QHttpServerResponder responder;
        // The connection may close before the answer is due.
        QPointer<QTcpSocket> socket;
        Answer answer;
    };

    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    Answer nextAnswer(const QString &path);

    QHttpServer m_server;
    quint16 m_port = 0;
    QList<RecordedRequest> m_requests;
    QHash<QString, QList<Answer>> m_answers;
    // Delayed answers keep their (move-only) responder here until they go out.
    std::map<quint64, Pending> m_pending;
    quint64 m_nextPending = 0;
};
