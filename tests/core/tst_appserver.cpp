/*
 * Drives AppServer from a real screen against the environment's fake server, and checks both
 * sides: what reaches the server (method, form or multipart body, the `v` field) and what the
 * member sees afterwards (NoticeHUD image and text, toast text, waiting hints). Before each test
 * function and data row, init builds a fresh TestEnvironment with the screen as the window's root,
 * and cleanup tears them down in reverse. Data-driven slots pair a `_data` table with a body that
 * sets up a canned reply, sends through sendAndWait and compares the callback counters with
 * UiProbe. Failure rows aim AppServerHost at a closed port or a self-signed TLS server and capture
 * log lines through a temporary message handler. The last slots call answerForLog and
 * redactedForLog directly, with no network at all.
 */
#include "core/AppServer.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Format.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

namespace {
// An https server on the loopback with a certificate made for the run, signed by itself: what
// the app meets at a forged or misconfigured address. It counts the bytes that got through.
class SelfSignedServer : public QTcpServer {
public:
    // Counts sockets whose descriptor was adopted, before any handshake; failureTexts needs it
    // above zero to show that the client really reached this server.
    int connections = 0;
    // Sums only decrypted application data read after the handshake, so zero means the client sent
    // no request bytes at all.
    int bytesReceived = 0;

    bool start(const QString &folder)
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"),
                       QStringLiteral("-out"), folder + QStringLiteral("/cert.pem")});
        // waitForFinished is also false when the process never started, so a missing openssl
        // binary fails here instead of hanging.
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
            return false;
        QFile key(folder + QStringLiteral("/key.pem"));
        QFile certificate(folder + QStringLiteral("/cert.pem"));
        if (!key.open(QIODevice::ReadOnly) || !certificate.open(QIODevice::ReadOnly))
            return false;
        // -nodes wrote the key unencrypted, which is why no passphrase is passed to QSslKey.
        m_key = QSslKey(key.readAll(), QSsl::Rsa);
        m_certificate = QSslCertificate(certificate.readAll());
        // listen without a port lets the system pick a free one, which the caller reads back
        // through serverPort().
        return !m_key.isNull() && !m_certificate.isNull() && listen(QHostAddress::LocalHost);
    }

protected:
    // Runs once per accepted connection; the QSslSocket is parented to the server, so it is
    // deleted together with the server when the test row ends.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        // A descriptor that can't be adopted is dropped without counting a connection.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        ++connections;
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        // Only what arrives through an established TLS session counts.
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { bytesReceived += int(socket->readAll().size()); });
        // The handshake starts only after certificate and key are set; a client that rejects the
        // certificate aborts here, so readyRead never delivers data and bytesReceived stays 0.
        socket->startServerEncryption();
    }

private:
    QSslKey m_key;
    QSslCertificate m_certificate;
};
} // namespace

// The app-server convention seen from a screen: what is sent, and what the member sees.
class TestAppServer : public QObject {
    Q_OBJECT

private:
    // A failureTexts status: the default scheme against SelfSignedServer.
    static constexpr int kUntrustedHttps = -2;

    // Recreated by init for every test function and data row; server() is the fake app server and
    // window() hosts the screen.
    std::unique_ptr<TestEnvironment> env;
    // The view controller passed as owner of every request; its view is where waiting hints are
    // looked up.
    std::unique_ptr<ViewController> screen;

    // Counters instead of flags, so a test can assert that exactly one callback ran, e.g.
    // successes 1 and failures 0.
    struct Outcome {
        int successes = 0;
        int failures = 0;
        ServerReply reply;
    };

    // Sends `request` from the screen and waits until one callback ran.
    Outcome sendAndWait(const ServerRequest &request)
    {
        // Shared with both callbacks, so a callback that runs after this function returned still
        // writes to live memory.
        auto outcome = std::make_shared<Outcome>();
        AppServer::send(
            screen.get(), request,
            [outcome](const ServerReply &reply) {
                ++outcome->successes;
                outcome->reply = reply;
            },
            [outcome] { ++outcome->failures; });
        // QTRY_VERIFY returns from its enclosing function when it fails; the immediately called
        // lambda absorbs that return, so sendAndWait still returns the outcome while the failure
        // stays recorded.
        [&] { QTRY_VERIFY(outcome->successes + outcome->failures > 0); }();
        // A copy taken once the first callback ran; a callback arriving later is not reflected in
        // it.
        return *outcome;
    }

    // Builds a request carrying one memberId parameter; `channel` selects how a failure is shown,
    // NoticeHUD unless told otherwise.
    static ServerRequest request(const QString &path, ServerRequest::Channel channel = ServerRequest::Channel::NoticeHUD)
    {
        ServerRequest r;
        r.path = path;
        r.parameters = QVariantMap{{QStringLiteral("memberId"), QStringLiteral("7")}};
        r.channel = channel;
        return r;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        screen = std::make_unique<ViewController>();
        // Puts the screen into the window before any request is sent from it.
        env->window().setRootViewController(screen.get());
    }

    // Detaches the screen from the window before deleting it, so the window never keeps a dangling
    // root, and deletes the environment last because the screen lived in its window.
    void cleanup()
    {
        env->window().setRootViewController(nullptr);
        screen.reset();
        env.reset();
    }

    // https unless the settings say http; the fake server is the sample's loopback http.
    void baseUrlIsHttpsByDefault()
    {
        // An empty scheme setting falls back to https; host and the /mirvo/ path are unchanged,
        // and setting http gives exactly the fake server's base URL.
        BuildSettings::setValue(QStringLiteral("ServerScheme"), QString());
        QCOMPARE(AppServer::ServerBaseURL(), QStringLiteral("https://") + env->server().host() + QStringLiteral("/mirvo/"));
        BuildSettings::setValue(QStringLiteral("ServerScheme"), QStringLiteral("http"));
        QCOMPARE(AppServer::ServerBaseURL(), env->server().baseUrl());
    }

    // Sets no scheme and still expects http, so it relies on the scheme the environment starts
    // with.
    void baseUrlJoinsHostAndPath()
    {
        QCOMPARE(AppServer::ServerBaseURL(), QStringLiteral("http://") + env->server().host() + QStringLiteral("/mirvo/"));
        // The base URL already ends in "/", so the path is appended with no separator added.
        QCOMPARE(AppServer::urlForPath(QStringLiteral("shop/index.ajax")).toString(),
                 env->server().baseUrl() + QStringLiteral("shop/index.ajax"));
    }

    // Rows show that only code 200 succeeds, as number or text, while "0200" and " 200" fail; a
    // non-2xx HTTP status wins over the body's code and its info; an HTML page yields
    // unreadableText. A null shownImage means no NoticeHUD is expected, and asToast rows check the
    // toast instead.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("shownImage");   // NoticeHUD image, "" when no panel
        QTest::addColumn<QString>("shownText");    // NoticeHUD or toast text; prefix match
        QTest::addColumn<bool>("asToast");

        // The channel is stored as int because the column needs a metatype; answers casts it back.
        const int notice = int(ServerRequest::Channel::NoticeHUD);
        const int toast = int(ServerRequest::Channel::Toast);
        QTest::newRow("code number 200") << 200 << QByteArray("{\"code\":200,\"data\":\"{}\",\"info\":\"x\"}") << notice
                                         << true << QString() << QString() << false;
        QTest::newRow("code text 200") << 200 << QByteArray("{\"code\":\"200\",\"data\":\"{}\"}") << notice << true
                                       << QString() << QString() << false;
        QTest::newRow("code 0200") << 200 << QByteArray("{\"code\":\"0200\",\"info\":\"前导零\"}") << notice << false
                                   << "prompt" << "前导零" << false;
        QTest::newRow("code space 200") << 200 << QByteArray("{\"code\":\" 200\",\"info\":\"空格\"}") << notice << false
                                        << "prompt" << "空格" << false;
        QTest::newRow("code 500 no info") << 200 << QByteArray("{\"code\":500}") << notice << false << "prompt"
                                          << ServerReply::kNoInfoText << false;
        // HTTP 500 with a body claiming code 200: the body's info must not be shown, only
        // kNoInfoText with the error image.
        QTest::newRow("status 500 json body") << 500 << QByteArray("{\"code\":\"200\",\"info\":\"不该显示\"}") << notice
                                              << false << "error" << ServerReply::kNoInfoText << false;
        QTest::newRow("html page 200") << 200 << QByteArray("<html><body>Bad gateway</body></html>") << notice
                                       << false << "error" << AppServer::unreadableText() << false;
        QTest::newRow("toast info") << 200 << QByteArray("{\"code\":\"300\",\"info\":\"密码错误\"}") << toast << false
                                    << QString() << "密码错误" << true;
        QTest::newRow("toast html") << 200 << QByteArray("<html/>") << toast << false << QString()
                                    << AppServer::unreadableText() << true;
        QTest::newRow("toast status 404") << 404 << QByteArray("{}") << toast << false << QString()
                                          << ServerReply::kNoInfoText << true;
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, channel);
        QFETCH(bool, succeeds);
        QFETCH(QString, shownImage);
        QFETCH(QString, shownText);
        QFETCH(bool, asToast);

        // The content type follows the first byte, so HTML rows are served as text/html and JSON
        // rows as application/json.
        const bool html = body.startsWith('<');
        env->server().reply(QStringLiteral("shop/x.ajax"), body, status, 0,
                            html ? QByteArray("text/html") : QByteArray("application/json"));
        const Outcome outcome = sendAndWait(request(QStringLiteral("shop/x.ajax"), ServerRequest::Channel(channel)));

        QCOMPARE(outcome.successes, succeeds ? 1 : 0);
        QCOMPARE(outcome.failures, succeeds ? 0 : 1);
        // Three expectations: a toast and no notice, nothing shown at all, or a notice with the
        // given image and text prefix.
        if (asToast) {
            QVERIFY2(UiProbe::toastText().startsWith(shownText), qPrintable(UiProbe::toastText()));
            QVERIFY(!UiProbe::noticeShown());
        } else if (shownImage.isNull()) {
            QVERIFY(!UiProbe::noticeShown());
            QVERIFY(UiProbe::toastText().isNull());
        } else {
            QCOMPARE(UiProbe::noticeImage(), shownImage);
            QVERIFY2(UiProbe::noticeText().startsWith(shownText), qPrintable(UiProbe::noticeText()));
        }
    }

    // What a member reads when a request fails: Chinese, one text per kind, never "(null)";
    // the detail goes to the log.
    void failureTexts_data()
    {
        // The status column also selects the scenario: -1 a refused connection, kUntrustedHttps
        // the self-signed server, kNoAnswer a server that never answers, any other value an HTTP
        // status from the fake server. `logged` must appear, case-insensitively, somewhere in the
        // captured log lines.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");

        QTest::newRow("missing info") << 200 << QByteArray("{\"code\":500}") << ServerReply::kNoInfoText << "no info";
        QTest::newRow("empty info") << 200 << QByteArray("{\"code\":\"500\",\"info\":\" \"}") << ServerReply::kNoInfoText
                                    << "no info";
        QTest::newRow("info not text") << 200 << QByteArray("{\"code\":\"500\",\"info\":{\"a\":1}}")
                                       << ServerReply::kNoInfoText << "no info";
        QTest::newRow("unreadable") << 200 << QByteArray("<html/>") << AppServer::unreadableText() << "correct format";
        QTest::newRow("error status") << 502 << QByteArray() << ServerReply::kNoInfoText << "server replied";
        QTest::newRow("refused connection") << -1 << QByteArray() << QStringLiteral("网络连接失败，请检查网络后重试")
                                            << "refused";
        QTest::newRow("time-out") << FakeAppServer::kNoAnswer << QByteArray() << QStringLiteral("请求超时，请稍后再试")
                                  << "No answer in time";
        // https by default, its certificate checked: a server whose certificate nobody vouches
        // for (a forged address, say) gets no request at all.
        QTest::newRow("https, certificate not trusted") << kUntrustedHttps << QByteArray()
                                                        << QStringLiteral("无法建立安全连接，请稍后再试") << "SSL";
    }

    void failureTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        // Both servers are constructed for every row but only the matching branch uses one; the
        // untrusted one starts listening only for kUntrustedHttps.
        SelfSignedServer untrusted;
        const RefusingPort closed;
        if (status == kUntrustedHttps) {
            QVERIFY(untrusted.start(env->root()));
            // Clearing the scheme restores the https default, so the self-signed certificate is
            // checked rather than bypassed with plain http.
            BuildSettings::setValue(QStringLiteral("ServerScheme"), QString());
            BuildSettings::setValue(QStringLiteral("AppServerHost"), QStringLiteral("127.0.0.1:%1").arg(untrusted.serverPort()));
        } else if (status < 0) {
            // A zero port would mean no closed port was obtained, and the refused-connection row
            // would test nothing.
            QVERIFY(closed.port());
            BuildSettings::setValue(QStringLiteral("AppServerHost"), QStringLiteral("127.0.0.1:%1").arg(closed.port()));
        } else {
            env->server().reply(QStringLiteral("shop/x.ajax"), body, status);
        }
        // Static because the handler lambda captures nothing and so can convert to a plain
        // QtMessageHandler function pointer; cleared so each row sees only its own lines.
        static QStringList log;
        log.clear();
        // While installed, every message, test output included, goes only into `log`.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &line) {
            log.append(line);
        });
        const Outcome outcome = sendAndWait(request(QStringLiteral("shop/x.ajax"), ServerRequest::Channel::Toast));
        // Restored right after the callback, before the QCOMPARE checks, so their failure messages
        // print normally.
        qInstallMessageHandler(previous);

        QCOMPARE(outcome.failures, 1);
        QCOMPARE(UiProbe::toastText(), shown);
        if (status == kUntrustedHttps) {
            // A connection with zero received bytes shows the request was stopped at the TLS
            // handshake, not that it was never attempted.
            QVERIFY(untrusted.connections > 0);
            QCOMPARE(untrusted.bytesReceived, 0);
        }
        // No Latin letters or parentheses, so no raw error text or English detail reaches the
        // member.
        QVERIFY(!shown.contains(QRegularExpression(QStringLiteral("[A-Za-z()]"))));
        QVERIFY2(log.join(u'\n').contains(logged, Qt::CaseInsensitive), qPrintable(log.join(u'\n')));
    }

    // A silent server ends a request after its time-out, an upload only after its longer one.
    void uploadsWaitLonger()
    {
        // Both paths stay silent; with time-outs of 300 and 60000 ms the plain request gives up
        // while the upload is still waiting.
        env->server().reply(QStringLiteral("shop/x.ajax"), {}, FakeAppServer::kNoAnswer);
        env->server().reply(QStringLiteral("file/uploadImgFile.ajax"), {}, FakeAppServer::kNoAnswer);
        HttpClient::shared()->setTimeouts(300, 60000);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        // Set by either upload callback, so it stays false only while the upload has neither
        // succeeded nor failed.
        auto uploadEnded = std::make_shared<bool>(false);
        AppServer::uploadImage(
            screen.get(), image, ServerRequest::Channel::Silent, [uploadEnded](const ImageUploadReply &) { *uploadEnded = true; },
            [uploadEnded] { *uploadEnded = true; });
        const Outcome outcome = sendAndWait(request(QStringLiteral("shop/x.ajax")));
        QCOMPARE(outcome.failures, 1);
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("请求超时，请稍后再试"));
        QVERIFY(!*uploadEnded);
    }

    // `data` arrives as JSON text inside the reply and is parsed by dataObject. hasObject says
    // whether the result is valid, logged whether a parse-failure debug line is expected: empty
    // text is invalid and logged, an absent field invalid and silent.
    void dataKinds_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasObject");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<QVariant>("expected");

        // After JSON unescaping, `data` holds the text {"a":"1"}, which parses to a one-entry map.
        QTest::newRow("object") << QByteArray("{\"code\":\"200\",\"data\":\"{\\\"a\\\":\\\"1\\\"}\"}") << true << false
                                << QVariant(QVariantMap{{QStringLiteral("a"), QStringLiteral("1")}});
        QTest::newRow("empty array") << QByteArray("{\"code\":\"200\",\"data\":\"[]\"}") << true << false
                                     << QVariant(QVariantList());
        QTest::newRow("empty text") << QByteArray("{\"code\":\"200\",\"data\":\"\"}") << false << true << QVariant();
        QTest::newRow("absent") << QByteArray("{\"code\":\"200\"}") << false << false << QVariant();
        QTest::newRow("not json") << QByteArray("{\"code\":\"200\",\"data\":\"{oops\"}") << false << true << QVariant();
    }

    void dataKinds()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, hasObject);
        QFETCH(bool, logged);
        QFETCH(QVariant, expected);

        env->server().reply(QStringLiteral("shop/list.ajax"), body);
        const Outcome outcome = sendAndWait(request(QStringLiteral("shop/list.ajax")));
        QCOMPARE(outcome.successes, 1);
        // Registered after the reply arrived, so the debug line is expected from dataObject
        // itself; QTest also fails the row if an ignored message never arrives, which makes this a
        // check of the log.
        if (logged)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^json解析失败：")));
        const QVariant data = outcome.reply.dataObject();
        QCOMPARE(data.isValid(), hasObject);
        if (hasObject)
            QCOMPARE(data, expected);
    }

    void requestBody_data()
    {
        QTest::addColumn<bool>("withParameters");
        QTest::newRow("nothing to send") << false;
        QTest::newRow("dictionary") << true;
    }

    void requestBody()
    {
        QFETCH(bool, withParameters);
        // The path ends in .html, yet the reply is JSON, which the client must accept.
        env->server().reply(QStringLiteral("shop/member/login.html"), "{\"code\":\"200\"}");
        ServerRequest r;
        r.path = QStringLiteral("shop/member/login.html");
        // The embedded newline checks that a multi-line value survives form encoding intact.
        const QVariantMap parameters{{QStringLiteral("loginName"), QStringLiteral("13800000000")},
                                     {QStringLiteral("memberName"), QStringLiteral("张三\n李四")}};
        if (withParameters)
            r.parameters = parameters;
        sendAndWait(r);

        const RecordedRequest seen = env->server().lastRequest(QStringLiteral("shop/member/login.html"));
        QCOMPARE(seen.method, QStringLiteral("POST"));
        QVERIFY(seen.contentType.startsWith(QLatin1String("application/x-www-form-urlencoded")));
        if (withParameters) {
            // All parameters travel in one form field named `v` holding them as JSON, which the
            // recorder decodes into `v`.
            QCOMPARE(seen.form.size(), 1);
            QVERIFY(seen.hasV);
            QCOMPARE(seen.v.toMap(), parameters);
            // Pretty-printed, as the server has always received it.
            QVERIFY(seen.formValue(QStringLiteral("v")).contains(QLatin1Char('\n')));
        } else {
            // With no parameters the body is empty and no `v` field is sent, though method and
            // content type are unchanged.
            QVERIFY(seen.body.isEmpty());
            QVERIFY(!seen.hasV);
        }
    }

    // Code 1 in a 200 answer and a 502 transport failure both end in the failure callback and a
    // toast.
    void waitingIndicatorHiddenBeforeMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("answer") << 200;
        QTest::newRow("transport failure") << 502;
    }

    void waitingIndicatorHiddenBeforeMessage()
    {
        QFETCH(int, status);
        // A 100 ms delay leaves the waiting hint observable before the answer arrives.
        env->server().reply(QStringLiteral("shop/slow.ajax"), "{\"code\":\"1\",\"info\":\"稍后再试\"}", status, 100);
        ServerRequest r = request(QStringLiteral("shop/slow.ajax"), ServerRequest::Channel::Toast);
        r.waiting = ServerRequest::Waiting::HudInView;
        r.waitingHint = QStringLiteral("加载中...");
        bool done = false;
        AppServer::send(screen.get(), r, {}, [&done] { done = true; });
        // Checked right after send, before the event loop runs, so the hint is shown
        // synchronously.
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{QStringLiteral("加载中...")});
        QTRY_VERIFY(done);
        // By the time the failure callback ran, the hint is gone and the toast is up, so the hint
        // is hidden before the message appears.
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
        QVERIFY(!UiProbe::toastText().isEmpty());
    }

    void closedScreenStillShowsItsMessage()
    {
        // The navigation controller becomes the root; the QPointer turns to null when the pushed
        // screen is deleted.
        auto *navigation = new NavigationController(new ViewController);
        env->window().setRootViewController(navigation);
        QPointer<ViewController> pushed = new ViewController;
        navigation->pushViewController(pushed, false);

        // The 150 ms delay lets the screen be popped before its answer arrives.
        env->server().reply(QStringLiteral("shop/late.ajax"), "{\"code\":\"9\",\"info\":\"迟到的消息\"}", 200, 150);
        AppServer::send(pushed, request(QStringLiteral("shop/late.ajax"), ServerRequest::Channel::Toast), {});
        navigation->popViewControllerAnimated(false);
        // Runs pending deferred deletions, so a deleteLater from the pop would already have taken
        // effect; the QPointer staying set shows the pending request keeps the screen alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(pushed, "a screen with an answer pending stays alive");

        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("迟到的消息"));
        // Once the late toast is shown, the screen is released.
        QTRY_VERIFY2(pushed.isNull(), "released once its callbacks ran");
        env->window().setRootViewController(nullptr);
        delete navigation;
    }

    // `succeeds` is whether the success callback ran, `uploaded` the reply's success field: "1" as
    // text counts as true, false still reaches the success callback with no notice, and a non-text
    // url gives an empty url. Only HTML pages and HTTP errors take the failure callback.
    void uploadImage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shownText"); // NoticeHUD text on failure; prefix match

        QTest::newRow("stored") << 200 << QByteArray("{\"success\":true,\"url\":\"http://img.example/a.jpg\"}") << true
                                << true << QStringLiteral("http://img.example/a.jpg") << QString();
        QTest::newRow("success as text") << 200 << QByteArray("{\"success\":\"1\",\"url\":\"u.jpg\"}") << true << true
                                         << QStringLiteral("u.jpg") << QString();
        QTest::newRow("refused") << 200 << QByteArray("{\"success\":false}") << true << false << QString() << QString();
        QTest::newRow("url not text") << 200 << QByteArray("{\"success\":true,\"url\":{}}") << true << true << QString()
                                      << QString();
        QTest::newRow("html page") << 200 << QByteArray("<html/>") << false << false << QString()
                                   << AppServer::unreadableText();
        QTest::newRow("status 500") << 500 << QByteArray("{\"success\":true}") << false << false << QString()
                                    << ServerReply::kNoInfoText;
    }

    void uploadImage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeds);
        QFETCH(bool, uploaded);
        QFETCH(QString, url);
        QFETCH(QString, shownText);

        const QString path = QStringLiteral("file/uploadImgFile.ajax");
        env->server().reply(path, body, status, 0, body.startsWith('<') ? QByteArray("text/html") : QByteArray("application/json"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        // An optional inside shared_ptr tells "no reply yet" apart from a reply holding default
        // values.
        auto outcome = std::make_shared<std::optional<ImageUploadReply>>();
        auto failures = std::make_shared<int>(0);
        AppServer::uploadImage(
            screen.get(), image, ServerRequest::Channel::NoticeHUD,
            [outcome](const ImageUploadReply &reply) { *outcome = reply; }, [failures] { ++*failures; });
        QTRY_VERIFY(outcome->has_value() || *failures > 0);

        const RecordedRequest seen = env->server().lastRequest(path);
        QCOMPARE(seen.method, QStringLiteral("POST"));
        QVERIFY(seen.contentType.startsWith(QLatin1String("multipart/form-data")));
        // One multipart part named "file", sent as file.jpg with image/jpeg; decoding it back to
        // 40x30 shows the image itself was sent.
        QCOMPARE(seen.parts.size(), 1);
        QCOMPARE(seen.parts.first().name, QStringLiteral("file"));
        QCOMPARE(seen.parts.first().fileName, QStringLiteral("file.jpg"));
        QCOMPARE(seen.parts.first().contentType, QStringLiteral("image/jpeg"));
        QCOMPARE(QImage::fromData(seen.parts.first().data).size(), image.size());

        QCOMPARE(outcome->has_value(), succeeds);
        QCOMPARE(*failures, succeeds ? 0 : 1);
        if (succeeds) {
            QCOMPARE((*outcome)->success, uploaded);
            QCOMPARE((*outcome)->url, url);
            QVERIFY(!UiProbe::noticeShown());
        } else {
            // Failures use the error image even for HTTP 500 with a body claiming success.
            QCOMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
            QVERIFY2(UiProbe::noticeText().startsWith(shownText), qPrintable(UiProbe::noticeText()));
        }
    }

    // Capped mode logs a short answer whole after "=======data:" and cuts a huge one, ending with
    // its character count, to at most 4200 characters. Count mode logs only how many entries the
    // `data` list has, 0 when `data` isn't a list.
    void answerLogLine_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("starts");
        QTest::addColumn<QString>("ends");
        QTest::addColumn<int>("longest");

        // 3 * 1024 * 1024 = 3145728 characters, far above the 4200-character limit checked below.
        const QString huge(3 * 1024 * 1024, QLatin1Char('x'));
        const QVariantMap big{{QStringLiteral("code"), QStringLiteral("200")}, {QStringLiteral("data"), huge}};
        const int capped = int(ServerRequest::Log::Capped);
        const int count = int(ServerRequest::Log::Count);
        QTest::newRow("short answer whole")
            << QVariantMap{{QStringLiteral("code"), QStringLiteral("200")}} << capped
            << QStringLiteral("=======data:{\"code\":\"200\"}") << QStringLiteral("}") << 100;
        QTest::newRow("huge answer cut, length told") << big << capped << QStringLiteral("=======data:{")
                                                      << QStringLiteral(" characters)") << 4200;
        QTest::newRow("members counted")
            << QVariantMap{{QStringLiteral("data"), QVariantList{QVariantMap{{QStringLiteral("username"), QStringLiteral("a")}},
                                                                 QVariantMap{}, QVariantMap{}}}}
            << count << QStringLiteral("=======data: 3 records") << QStringLiteral("records") << 30;
        QTest::newRow("no list counts none") << QVariantMap{{QStringLiteral("data"), QStringLiteral("x")}} << count
                                             << QStringLiteral("=======data: 0 records") << QStringLiteral("records") << 30;
    }

    void answerLogLine()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(int, mode);
        QFETCH(QString, starts);
        QFETCH(QString, ends);
        QFETCH(int, longest);
        // Called directly on a map, with no request or server involved.
        const QString line = AppServer::answerForLog(answer, ServerRequest::Log(mode));
        QVERIFY2(line.startsWith(starts), qPrintable(line.left(80)));
        QVERIFY2(line.endsWith(ends), qPrintable(line.right(80)));
        QVERIFY(line.size() <= longest);
        // The member record's username appears in neither mode.
        QVERIFY(!line.contains(QLatin1String("username")));
    }

    // Values hidden inside `data` that arrives as JSON text, and in a flat application map; keys
    // and ids stay readable.
    void secretsStayOutOfTheLog()
    {
        const QVariant logged = AppServer::redactedForLog(QVariantMap{
            {QStringLiteral("code"), QStringLiteral("200")},
            {QStringLiteral("data"), QStringLiteral("{\"id\":\"101\",\"loginName\":\"13800000001\",\"passWord\":\"hunter2\"}")}});
        const QString text = Format::describe(logged);
        QVERIFY(!text.contains(QLatin1String("hunter2")));
        QVERIFY(!text.contains(QLatin1String("13800000001")));
        // Keys and ids stay, to read the log by.
        QVERIFY(text.contains(QLatin1String("loginName")));
        QVERIFY(text.contains(QLatin1String("101")));
        // An application's personal data.
        const QString application = Format::describe(AppServer::redactedForLog(QVariantMap{
            {QStringLiteral("cardId"), QStringLiteral("340104199001011234")},
            {QStringLiteral("mobile"), QStringLiteral("13900000001")},
            {QStringLiteral("contactsMode"), QStringLiteral("13900000002")},
            {QStringLiteral("wxNumber"), QStringLiteral("wx_laowang")},
            {QStringLiteral("email"), QStringLiteral("wang@example.com")},
            {QStringLiteral("account"), QStringLiteral("6222000011112222")},
            {QStringLiteral("name"), QStringLiteral("老王")}}));
        // Each personal value must be gone from the output; the failing value is printed with the
        // row.
        for (const char *secret : {"340104199001011234", "13900000001", "13900000002", "wx_laowang", "wang@example.com",
                                   "6222000011112222"})
            QVERIFY2(!application.contains(QLatin1String(secret)), secret);
        QVERIFY(!application.contains(QStringLiteral("老王")));
    }

    // Personal data in requests and answers: masked, lists by their length.
    void personalDataMasked_data()
    {
        // `hidden` lists values, separated by "|", that must not appear; `shown` is text that must
        // appear.
        QTest::addColumn<QVariantMap>("value");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<QString>("shown");

        QTest::newRow("receiver") << QVariantMap{{QStringLiteral("receiveName"), QStringLiteral("王建国")},
                                                 {QStringLiteral("receiveTel"), QStringLiteral("13955110022")},
                                                 {QStringLiteral("address"), QStringLiteral("长江西路 669 号")},
                                                 {QStringLiteral("id"), 3}}
                                  << "王建国|13955110022|长江西路" << "\"id\":3";
        // A comma-separated string of two ids is replaced by its count, "*** (2)".
        QTest::newRow("friends") << QVariantMap{{QStringLiteral("friendIds"), QStringLiteral("13800000001,13800000002")}}
                                 << "13800000001|13800000002" << "*** (2)";
        // Fields inside JSON text are masked too, while the city name stays.
        QTest::newRow("member record") << QVariantMap{{QStringLiteral("data"),
                                                       QStringLiteral("{\"memberName\":\"牌友小王\",\"birthday\":\"1990-03-02\","
                                                                      "\"nickName\":\"小王\",\"areCityName\":\"北京市\"}")}}
                                       << "牌友小王|1990-03-02|小王" << "北京市";
        // A QStringList and a QVariantList are both reduced to their length.
        QTest::newRow("list of members") << QVariantMap{{QStringLiteral("loginNames"), QStringList{QStringLiteral("13800000001")}},
                                                        {QStringLiteral("usernames"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}}}
                                         << "13800000001" << "*** (2)";
    }

    void personalDataMasked()
    {
        QFETCH(QVariantMap, value);
        QFETCH(QString, hidden);
        QFETCH(QString, shown);
        const QString text = Format::describe(AppServer::redactedForLog(value));
        // Each "|"-separated value is checked on its own, and the whole text is printed on
        // failure.
        for (const QString &personal : hidden.split(u'|'))
            QVERIFY2(!text.contains(personal), qPrintable(text));
        QVERIFY2(text.contains(shown), qPrintable(text));
    }
};

// Builds the application object and runs the private slots in declaration order; the moc include
// is needed because this Q_OBJECT class is defined in the .cpp.
QTEST_MAIN(TestAppServer)
#include "tst_appserver.moc"
