/*
 * Runs a loopback HTTP server for tests that sends every request through one handler, which
 * records it and answers from a per-path queue of scripted replies. reply() fills the queues.
 * handle() appends the decoded request to m_requests before asking nextAnswer() for the reply, so
 * a test can read what was sent even when the answer is delayed or never comes. Immediate answers
 * are written at once. Delayed and silent ones park their responder in m_pending under a fresh id;
 * delayed ones wait there until a real-time timer writes them. Scripting a silence also shortens
 * the shared HttpClient's time-outs, and nothing here sets them back.
 */
#include "tests/support/FakeAppServer.h"

#include "platform/foundation/BuildSettings.h"
#include "platform/net/HttpClient.h"
#include "tests/support/EventLoopWait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QTest>
#include <QTimer>

namespace {
void write(QHttpServerResponder &responder, const QByteArray &body, int status, const QByteArray &contentType)
{
    responder.write(body, {{"Content-Type", contentType}}, QHttpServerResponder::StatusCode(status));
}
} // namespace

FakeAppServer::FakeAppServer(QObject *parent)
    : QObject(parent)
{
    // No routes are registered, so every request reaches the missing handler and any path the app
    // calls lands in handle().
    m_server.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
    // Port 0 lets the system pick a free port; listen() returns the chosen one, or 0 when binding
    // failed.
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        qFatal("FakeAppServer: cannot listen on 127.0.0.1");
}

// Members are destroyed in reverse declaration order, so held responders in m_pending go before
// m_server.
FakeAppServer::~FakeAppServer() = default;

void FakeAppServer::reply(const QString &path, const QByteArray &body, int status, int delayMs,
                          const QByteArray &contentType)
{
    // Answers append to the path's queue, and nextAnswer() pops all but the last, so the last one
    // scripted repeats.
    m_answers[path].append(Answer{body, status, delayMs, contentType});
    if (status == kNoAnswer)
        HttpClient::shared()->setTimeouts(kGiveUpMs, kGiveUpMs);
}

void FakeAppServer::replyJson(const QString &path, const QVariantMap &json, int status, int delayMs)
{
    reply(path, QJsonDocument(QJsonObject::fromVariantMap(json)).toJson(QJsonDocument::Compact), status, delayMs);
}

QString FakeAppServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString FakeAppServer::baseUrl() const
{
    return QStringLiteral("http://%1/mirvo/").arg(host());
}

QList<RecordedRequest> FakeAppServer::requests(const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

RecordedRequest FakeAppServer::lastRequest(const QString &path) const
{
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (it->path == path)
            return *it;
    }
    return {};
}

void FakeAppServer::clear()
{
    // m_pending is left alone, so delayed answers already scheduled are still written after
    // clear().
    m_requests.clear();
    m_answers.clear();
}

void FakeAppServer::forget(const QString &path)
{
    m_answers.remove(path);
}

bool FakeAppServer::waitForRequests(int n, int timeoutMs)
{
    // Counts requests on all paths together, including those recorded before the call; only
    // clear() resets the count.
    return EventLoopWait::until([this, n] { return m_requests.size() >= n; }, timeoutMs);
}

void FakeAppServer::useAsAppServer() const
{
    BuildSettings::setValue(QStringLiteral("AppServerHost"), host());
    // This server speaks plain http, on the loopback only.
    BuildSettings::setValue(QStringLiteral("ServerScheme"), QStringLiteral("http"));
}

void FakeAppServer::useAsVersionService() const
{
    BuildSettings::setValue(QStringLiteral("VersionServiceHost"), host());
    BuildSettings::setValue(QStringLiteral("ServerScheme"), QStringLiteral("http"));
}

FakeAppServer::Answer FakeAppServer::nextAnswer(const QString &path)
{
    const auto it = m_answers.find(path);
    if (it == m_answers.end() || it->isEmpty()) {
        const QJsonObject info{{QStringLiteral("code"), QStringLiteral("404")},
                               {QStringLiteral("info"), QStringLiteral("no scripted answer for ") + path}};
        return Answer{QJsonDocument(info).toJson(QJsonDocument::Compact), 404, 0, "application/json"};
    }
    // With several queued, the first is taken out; a lone remaining one is copied and kept, so a
    // path scripted A then B answers A, B, B, B and so on.
    return it->size() > 1 ? it->takeFirst() : it->constFirst();
}

void FakeAppServer::handle(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    // The enum key name is upper-cased, so Get is recorded as GET.
    const char *method = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()));
    m_requests.append(RecordedRequest::decode(QString::fromLatin1(method).toUpper(), request.url(),
                                              request.value("Content-Type"), request.body()));
    // The answer is looked up by the path as the recorded request decoded it, the same form
    // reply() is keyed on.
    const Answer answer = nextAnswer(m_requests.constLast().path);

    if (answer.delayMs <= 0 && answer.status != kNoAnswer) {
        write(responder, answer.body, answer.status, answer.contentType);
        return;
    }
    // Each held responder gets its own increasing id, so a timer finds exactly its entry even when
    // several answers to one path are pending.
    const quint64 id = m_nextPending++;
    QPointer<QTcpSocket> socket = responder.socket();
    m_pending.emplace(id, Pending{std::move(responder), socket, answer});
    // Silence: the responder is kept, unanswered, until the server goes.
    if (answer.status == kNoAnswer)
        return;
    // Network latency is real time: the app's stepped Scheduler does not hold it back.
    QTimer::singleShot(answer.delayMs, this, [this, id] {
        // extract() removes the entry, so the responder is destroyed when the lambda returns,
        // whether or not it was written to; with this as the timer's context, the fire is dropped
        // if the server goes first.
        auto node = m_pending.extract(id);
        Pending &pending = node.mapped();
        // Writing to a closed connection would touch a deleted socket.
        if (pending.socket)
            write(pending.responder, pending.answer.body, pending.answer.status, pending.answer.contentType);
    });
}
