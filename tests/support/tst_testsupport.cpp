/*
 * Exercises the test-support helpers against real sockets and a simulated clock: a fake HTTP
 * server fed queued canned answers, a manual scheduler that drives Timer by simulated time, a port
 * held so that connections are refused, and a lookup of which process holds a listening socket.
 * The HTTP tests go through the private post and finish helpers. These send each request with one
 * shared network manager, then spin the event loop until the reply ends, owning and freeing it.
 * Each scheduler test constructs its ManualScheduler before its timers, moves time with advance or
 * advanceToNext, and reads scheduler.now() inside timeouts to record when each one fired.
 */
#include "platform/foundation/Timer.h"
#include "tests/support/FakeAppServer.h"
#include "tests/support/ListeningSockets.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/RefusingPort.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <vector>

class TstTestSupport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void queuedReplies();
    void delayedReply();
    void delayedReplyToClosedConnection();
    void vField_data();
    void vField();
    void multipart();

    void schedulerOrder();
    void schedulerRearm();
    void destroyedTimerNeverFires_data();
    void destroyedTimerNeverFires();

    void refusingPortKeepsItsPort();
    void holderOfAPort();

private:
    // Sends a POST to url with the given Content-Type header and the raw body; the caller owns the
    // returned reply, and the tests hand it straight to finish.
    QNetworkReply *post(const QString &url, const QByteArray &contentType, const QByteArray &body);
    QByteArray finish(QNetworkReply *reply, int *status = nullptr);

    // One manager for every request of the test object; its replies are freed by finish, or by the
    // test itself when it keeps one.
    QNetworkAccessManager m_manager;
};

QNetworkReply *TstTestSupport::post(const QString &url, const QByteArray &contentType, const QByteArray &body)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return m_manager.post(request, body);
}

// Takes ownership of reply, and the unique_ptr deletes it on every return path. QTest::qWaitFor
// spins the event loop up to its default timeout. If the reply never finishes, the marker text is
// returned instead of failing here, so the caller's QCOMPARE fails showing that marker. The status
// is read only after the reply finished and is left untouched on a timeout.
QByteArray TstTestSupport::finish(QNetworkReply *reply, int *status)
{
    std::unique_ptr<QNetworkReply> owner(reply);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }))
        return "(no answer)";
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->readAll();
}

void TstTestSupport::queuedReplies()
{
    FakeAppServer server;
    // Two answers are queued for the same path. The test expects them served in order, with status
    // 200 when none is given.
    server.reply(QStringLiteral("shop/index.ajax"), "first");
    server.reply(QStringLiteral("shop/index.ajax"), "second", 500);

    int status = 0;
    const QString url = server.baseUrl() + QStringLiteral("shop/index.ajax");
    QCOMPARE(finish(post(url, "application/x-www-form-urlencoded", {}), &status), QByteArray("first"));
    QCOMPARE(status, 200);
    QCOMPARE(finish(post(url, "application/x-www-form-urlencoded", {}), &status), QByteArray("second"));
    QCOMPARE(status, 500);
    // A third request still gets "second": once the queue is down to its last answer, that answer
    // keeps being served.
    QCOMPARE(finish(post(url, "application/x-www-form-urlencoded", {}), &status), QByteArray("second"));

    // A path with no queued answer is expected to give status 404 and a JSON body whose code field
    // is the string "404".
    const QByteArray missing = finish(post(server.baseUrl() + QStringLiteral("nowhere.ajax"), "text/plain", {}), &status);
    QCOMPARE(status, 404);
    QCOMPARE(QJsonDocument::fromJson(missing).object().value(QStringLiteral("code")).toString(), QStringLiteral("404"));

    // All four requests are recorded, the one to the unanswered path included, and filtering by
    // path gives the three to the shop path.
    QCOMPARE(server.requests().size(), 4);
    QCOMPARE(server.requests(QStringLiteral("shop/index.ajax")).size(), 3);
    QCOMPARE(server.lastRequest(QStringLiteral("nowhere.ajax")).method, QStringLiteral("POST"));
}

void TstTestSupport::delayedReply()
{
    FakeAppServer server;
    // The fourth argument, 1000, delays the slow answer; the fast one has no delay, so it can
    // overtake.
    server.reply(QStringLiteral("slow.ajax"), "slow", 200, 1000);
    server.reply(QStringLiteral("fast.ajax"), "fast");

    QNetworkReply *slow = post(server.baseUrl() + QStringLiteral("slow.ajax"), "text/plain", {});
    // Waiting until the server recorded the slow request makes sure it arrived before the fast one
    // is sent, so the overtaking really is tested.
    QVERIFY(server.waitForRequests(1));
    QCOMPARE(finish(post(server.baseUrl() + QStringLiteral("fast.ajax"), "text/plain", {})), QByteArray("fast"));
    // Still pending after the fast reply finished: the delay held the slow answer back while the
    // server went on serving.
    QVERIFY(!slow->isFinished());
    QCOMPARE(finish(slow), QByteArray("slow"));
}

void TstTestSupport::delayedReplyToClosedConnection()
{
    FakeAppServer server;
    // Delays of 50 and 100, so the slow answer falls due before the later one.
    server.reply(QStringLiteral("slow.ajax"), "slow", 200, 50);
    server.reply(QStringLiteral("later.ajax"), "later", 200, 100);

    QNetworkReply *slow = post(server.baseUrl() + QStringLiteral("slow.ajax"), "text/plain", {});
    QVERIFY(server.waitForRequests(1));
    // The client drops the slow request before its delayed answer is due, so the server's answer
    // goes to a connection that is gone; the later request must still be answered.
    slow->abort();
    delete slow;
    // Armed later with a longer delay, this answer goes out after the orphaned one.
    QCOMPARE(finish(post(server.baseUrl() + QStringLiteral("later.ajax"), "text/plain", {})), QByteArray("later"));
}

void TstTestSupport::vField_data()
{
    QTest::addColumn<bool>("get");
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<bool>("hasV");

    // The text mixes '+', '&', '=', spaces and a non-ASCII letter, all of which must survive
    // percent-encoding so that form and query decoding give back the same JSON.
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("text"), QStringLiteral("a+b & c=d é")}}).toJson();
    // "form" posts the encoded field as the body, "query" appends it to a GET URL, and "absent"
    // posts an empty body, so no v field exists.
    QTest::newRow("form") << false << "v=" + QUrl::toPercentEncoding(QString::fromUtf8(json)) << true;
    QTest::newRow("query") << true << "v=" + QUrl::toPercentEncoding(QString::fromUtf8(json)) << true;
    QTest::newRow("absent") << false << QByteArray() << false;
}

void TstTestSupport::vField()
{
    QFETCH(bool, get);
    QFETCH(QByteArray, encoded);
    QFETCH(bool, hasV);

    FakeAppServer server;
    const QString url = server.baseUrl() + QStringLiteral("page.html");
    if (get)
        finish(m_manager.get(QNetworkRequest(QUrl(url + u'?' + QString::fromLatin1(encoded)))));
    else
        finish(post(url, "application/x-www-form-urlencoded", encoded));

    const RecordedRequest request = server.lastRequest(QStringLiteral("page.html"));
    QCOMPARE(request.method, get ? QStringLiteral("GET") : QStringLiteral("POST"));
    QCOMPARE(request.hasV, hasV);
    // v is expected to be a valid variant exactly when the field was sent, and then a map decoded
    // from the JSON.
    QCOMPARE(request.v.isValid(), hasV);
    if (hasV)
        QCOMPARE(request.v.toMap().value(QStringLiteral("text")).toString(), QStringLiteral("a+b & c=d é"));
    // Only the POST with a body carries a form field; a query field is not counted among the form
    // fields, and an empty body gives none.
    QCOMPARE(request.form.size(), get || !hasV ? 0 : 1);
}

void TstTestSupport::multipart()
{
    FakeAppServer server;
    // Made on the heap and reparented to the reply below, so it lives as long as the upload and is
    // freed with the reply that finish deletes.
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"file\"; filename=\"file.jpg\""));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
    // The length, 24, is given explicitly so the byte array keeps exactly these bytes, CRLFs and a
    // line shaped like a boundary included. The server must split only on the real boundary and
    // hand the file bytes back unchanged.
    const QByteArray data("\xff\xd8\r\n--not-a-boundary\r\n\xff\xd9", 24);
    part.setBody(data);
    multi->append(part);
    // A second part with neither body nor file name checks that an empty part is still recorded,
    // with empty data and an empty file name.
    QHttpPart empty;
    empty.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"note\""));
    multi->append(empty);

    QNetworkReply *reply = m_manager.post(QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("file/uploadImgFile.ajax"))), multi);
    multi->setParent(reply);
    finish(reply);

    const RecordedRequest request = server.lastRequest(QStringLiteral("file/uploadImgFile.ajax"));
    QVERIFY(request.contentType.startsWith(QLatin1String("multipart/form-data")));
    QCOMPARE(request.parts.size(), 2);
    QCOMPARE(request.parts.at(0).name, QStringLiteral("file"));
    QCOMPARE(request.parts.at(0).fileName, QStringLiteral("file.jpg"));
    QCOMPARE(request.parts.at(0).contentType, QStringLiteral("image/jpeg"));
    QCOMPARE(request.parts.at(0).data, data);
    QCOMPARE(request.parts.at(1).name, QStringLiteral("note"));
    QVERIFY(request.parts.at(1).fileName.isEmpty());
    QVERIFY(request.parts.at(1).data.isEmpty());
    // A multipart body yields no v field, even though its parts were parsed.
    QVERIFY(!request.hasV);
}

void TstTestSupport::schedulerOrder()
{
    ManualScheduler scheduler;
    QObject owner;
    QStringList fired;
    // Creates a timer owned by owner, so all of them are freed at the end of the test;
    // repeat=false makes it single-shot. Each timeout appends name@time, reading the simulated
    // clock at the moment of firing.
    auto make = [&](const QString &name, int ms, bool repeat) {
        auto *timer = new Timer(&owner);
        timer->setSingleShot(!repeat);
        connect(timer, &Timer::timeout, this, [&fired, &scheduler, name] {
            fired << QStringLiteral("%1@%2").arg(name).arg(scheduler.now());
        });
        timer->start(ms);
        return timer;
    };
    make(QStringLiteral("a"), 30, false);
    make(QStringLiteral("b"), 10, false);
    Timer *c = make(QStringLiteral("c"), 10, false);
    make(QStringLiteral("d"), 15, true);
    // A timer started from a fire, due inside the window, fires in the same advance.
    connect(c, &Timer::timeout, this, [&] { make(QStringLiteral("e"), 0, false); });

    // Advancing 40 fires in due order. b and c fire at 10 in the order they were started, then e,
    // started by c with delay 0, fires at 10 as well. After that come d at 15, a at 30 and d again
    // at 30. d's next arming at 45 lies past 40, so one timer stays pending and the clock stops at
    // 40.
    scheduler.advance(40);
    QCOMPARE(fired, QStringList({"b@10", "c@10", "e@10", "d@15", "a@30", "d@30"}));
    QCOMPARE(scheduler.now(), qint64(40));
    QCOMPARE(scheduler.pendingCount(), 1);

    // advanceToNext jumps to the next due time, 45, fires d there and returns true because
    // something was due.
    QVERIFY(scheduler.advanceToNext());
    QCOMPARE(fired.last(), QStringLiteral("d@45"));
    QCOMPARE(scheduler.now(), qint64(45));
}

void TstTestSupport::schedulerRearm()
{
    ManualScheduler scheduler;
    Timer timer;
    timer.setSingleShot(true);
    int fired = 0;
    connect(&timer, &Timer::timeout, this, [&] { ++fired; });

    timer.start(10);
    scheduler.advance(5);
    // The first start at 0 was due at 10; restarting at 5 makes it due at 15 instead.
    timer.start(10); // restarting replaces the first arming
    QCOMPARE(scheduler.pendingCount(), 1);
    // At 14 nothing has fired; one more millisecond reaches 15 and fires it once.
    scheduler.advance(9);
    QCOMPARE(fired, 0);
    scheduler.advance(1);
    QCOMPARE(fired, 1);
    // A single-shot timer leaves nothing pending after its fire, so advanceToNext finds nothing
    // and returns false.
    QVERIFY(!scheduler.advanceToNext());

    timer.start(10);
    // Stopping right after starting must remove the arming: 20 ms pass with no fire and nothing
    // pending.
    timer.stop();
    scheduler.advance(20);
    QCOMPARE(fired, 1);
    QCOMPARE(scheduler.pendingCount(), 0);
}

void TstTestSupport::destroyedTimerNeverFires_data()
{
    // Four ways a pending timer can die before it is due; each must leave no fire and nothing due.
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted") << QStringLiteral("deleted");
    QTest::newRow("parent deleted") << QStringLiteral("parent");
    QTest::newRow("single-shot context deleted") << QStringLiteral("context");
    QTest::newRow("deleted by an earlier fire") << QStringLiteral("fire");
}

void TstTestSupport::destroyedTimerNeverFires()
{
    QFETCH(QString, how);
    ManualScheduler scheduler;
    int fired = 0;
    auto *parent = new QObject;
    if (how == QLatin1String("context")) {
        // The functor form of singleShot is tied to parent as its context, so deleting parent must
        // cancel it.
        Timer::singleShot(10, parent, [&] { ++fired; });
    } else {
        auto *timer = new Timer(parent);
        connect(timer, &Timer::timeout, this, [&] { ++fired; });
        timer->start(10);
        if (how == QLatin1String("deleted")) {
            delete timer;
        } else if (how == QLatin1String("fire")) {
            // The killer is due at 5, before the timer at 10, and deletes the timer from inside
            // its own fire, during the advance.
            auto *killer = new Timer(parent);
            killer->setSingleShot(true);
            connect(killer, &Timer::timeout, this, [timer] { delete timer; });
            killer->start(5);
        }
    }
    // In the fire row, parent still owns the killer, which must live until it fires, so parent is
    // freed only after the advance.
    if (how != QLatin1String("fire"))
        delete parent;

    scheduler.advance(100);
    QCOMPARE(fired, 0);
    // Besides no fire, no entry of a destroyed timer may be left in the scheduler.
    QCOMPARE(scheduler.pendingCount(), 0);
    if (how == QLatin1String("fire"))
        delete parent;
}

// A port nobody listens on stays so while the test uses it: connections are refused, and no
// other server can take it (as it could a port found free and let go).
void TstTestSupport::refusingPortKeepsItsPort()
{
    const RefusingPort closed;
    QVERIFY(closed.port());
    QTcpServer other;
    // Listening on the same port fails because the RefusingPort still holds it.
    QVERIFY(!other.listen(QHostAddress::LocalHost, closed.port()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, closed.port());
    QVERIFY(!socket.waitForConnected(5000));
    // The error must be a refusal, not a timeout of the 5000 ms wait.
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
}

// Who holds a port: this process for its own server, another for one it does not own,
// nobody for a free one; and which address a holder keeps from others. A port listened on takes
// connections, whoever holds it.
void TstTestSupport::holderOfAPort()
{
    using Holder = ListeningSockets::Holder;
    // Asks who holds a TCP listening socket on address and port, judged against the given process
    // id.
    const auto holder = [](const QHostAddress &address, int port, qint64 pid) {
        return ListeningSockets::holderOf(ListeningSockets::Protocol::Tcp, address, port, pid);
    };
    const QHostAddress local(QHostAddress::LocalHost);
    QTcpServer own;
    QVERIFY(own.listen(local, 0));
    QCOMPARE(holder(local, own.serverPort(), QCoreApplication::applicationPid()), Holder::Process);
    // With pid 0, which is not this process, the same socket counts as held by another.
    QCOMPARE(holder(local, own.serverPort(), 0), Holder::Other);
    QVERIFY(ListeningSockets::takesConnections(local, own.serverPort()));
    // A node of a cluster on 127.0.0.2 may share the port of one on 127.0.0.1.
    QCOMPARE(holder(QHostAddress(QStringLiteral("127.0.0.2")), own.serverPort(), 0), Holder::Nobody);
    // The port number is kept before close, since serverPort() reports 0 once the server stops
    // listening.
    const int port = own.serverPort();
    own.close();
    // After close the port is free: nobody holds it, and connecting to it is refused.
    QCOMPARE(holder(local, port, QCoreApplication::applicationPid()), Holder::Nobody);
    QVERIFY(!ListeningSockets::takesConnections(local, port));
    // Found also past the table's first page, with more sockets than fit in one read.
    std::vector<std::unique_ptr<QUdpSocket>> datagrams;
    // 80 UDP sockets bound to ephemeral ports; each one must be found as held by this process.
    for (int each = 0; each < 80; ++each) {
        datagrams.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(datagrams.back()->bind(local, 0));
    }
    for (const auto &socket : datagrams) {
        QCOMPARE(ListeningSockets::holderOf(ListeningSockets::Protocol::Udp, local, socket->localPort(),
                                            QCoreApplication::applicationPid()),
                 Holder::Process);
    }
}

// A core application is enough here, since only sockets, network replies and timers are used.
QTEST_GUILESS_MAIN(TstTestSupport)
#include "tst_testsupport.moc"
