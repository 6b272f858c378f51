/*
 * Runs the sample server as a child process and checks its answers over HTTP and, for one test, a
 * raw socket. initTestCase starts one shared server with --root pointing at the sample data, and
 * every test reaches it through m_origin; cleanupTestCase stops it. Requests mostly send a form
 * field v holding percent-encoded JSON. Answers carry a string code, "200" for success and "300"
 * for a refusal, plus a data string that is JSON again and is parsed a second time. Changes
 * persist across requests within one run, so memberChangesComeBack puts the sample password back
 * for registeredNumberSignsIn, which Qt Test runs after it.
 */
#include "tests/support/SampleServerProcess.h"
#include "tests/support/TestPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>

#include <memory>

class TstSampleServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void answers_data();
    void answers();
    void answersByKey_data();
    void answersByKey();
    void lookupAnswersItsOwnRecord_data();
    void lookupAnswersItsOwnRecord();
    void friendListFollowsProfileChanges();
    void siteRootIsTheWebsite();
    void staysInsideRoot();
    void logsKeysNotValues();
    void areaTreeByLevel_data();
    void areaTreeByLevel();
    void addressBookForTheRun();
    void memberChangesComeBack();
    void registeredNumberSignsIn();
    void servesItsCheckoutWithoutRoot();

private:
    // Starts the server with `arguments` on a free port: its origin "http://127.0.0.1:port", or
    // empty when it never says it listens.
    static QString start(QProcess &server, const QStringList &arguments);
    // Posts body as a urlencoded form to the shared server's origin plus path; the caller owns the
    // reply.
    QNetworkReply *post(const QString &path, const QByteArray &body);
    // Posts `v` (none when null) and returns the answer's "code" and the "name"s or "receiveName"s of its "data".
    QPair<QString, QStringList> ask(const QString &path, const QString &v, const QString &key);
    // Posts `v` and returns the whole answer.
    QJsonObject answerTo(const QString &path, const QJsonObject &v);

    // The shared server for every test; its standard output is read by the tests that check the
    // log and the printed registration code.
    QProcess m_server;
    QString m_origin; // "http://127.0.0.1:port"
    // Serves every request here, those to the server started in servesItsCheckoutWithoutRoot
    // included.
    QNetworkAccessManager m_manager;
};

QString TstSampleServer::start(QProcess &server, const QStringList &arguments)
{
    const quint16 port = SampleServerProcess::start(server, arguments);
    // A port of 0 becomes an empty string, which callers test with isEmpty before reporting the
    // process error and stderr.
    return port ? QStringLiteral("http://127.0.0.1:%1").arg(port) : QString();
}

void TstSampleServer::initTestCase()
{
    m_origin = start(m_server, {QStringLiteral("--root"), TestPaths::sampleRoot()});
    // On failure the message joins QProcess's error text with whatever the server wrote to stderr.
    QVERIFY2(!m_origin.isEmpty(), qPrintable(m_server.errorString() + QString::fromUtf8(m_server.readAllStandardError())));
}

void TstSampleServer::cleanupTestCase()
{
    // terminate asks the server to stop; waitForFinished waits its default 30 seconds before kill
    // forces it.
    m_server.terminate();
    if (!m_server.waitForFinished())
        m_server.kill();
}

QNetworkReply *TstSampleServer::post(const QString &path, const QByteArray &body)
{
    QNetworkRequest request{QUrl(m_origin + path)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return m_manager.post(request, body);
}

void TstSampleServer::answers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");

    // The query part must not keep the path from matching its answer.
    QTest::newRow("json answer") << QStringLiteral("/mirvo/shop/index.ajax?x=1") << 200 << QStringLiteral("code")
                                 << QStringLiteral("200");
    // An unknown path answers 404, still as JSON, with an info text naming the path below its
    // prefix.
    QTest::newRow("unknown") << QStringLiteral("/mirvo/nowhere/else.ajax") << 404 << QStringLiteral("info")
                             << QStringLiteral("no sample answer for nowhere/else.ajax");
    QTest::newRow("version check") << QStringLiteral("/checkVersion?entity.appCode=Velmora&entity.appType=1") << 200
                                   << QStringLiteral("versionCode") << QStringLiteral("0.1");
}

void TstSampleServer::answers()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, field);
    QFETCH(QString, value);

    // Every row posts the same v, the encoded empty object.
    std::unique_ptr<QNetworkReply> reply(post(path, "v=%7B%7D"));
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // Even the 404 answer must be labelled JSON.
    QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(QLatin1String("application/json")));
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    QCOMPARE(answer.value(field).toString(), value);
}

void TstSampleServer::answersByKey_data()
{
    QTest::addColumn<QByteArray>("v");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("status");
    // Rows pick an order by its id, given as text or as a number. An unknown id, or no v at all,
    // gets the first record, 1001, with status "0".
    QTest::newRow("hall order paid") << QByteArray(R"({"id":"1002","type":"0"})") << QStringLiteral("1002") << QStringLiteral("1");
    QTest::newRow("teacher order received") << QByteArray(R"({"id":"2003","type":"1"})") << QStringLiteral("2003") << QStringLiteral("3");
    QTest::newRow("id as a number") << QByteArray(R"({"id":3004})") << QStringLiteral("3004") << QStringLiteral("2");
    QTest::newRow("unknown id: the first") << QByteArray(R"({"id":"9"})") << QStringLiteral("1001") << QStringLiteral("0");
    QTest::newRow("no v: the first") << QByteArray() << QStringLiteral("1001") << QStringLiteral("0");
}

// One answer file, one answer per value of a key of "v".
void TstSampleServer::answersByKey()
{
    QFETCH(QByteArray, v);
    QFETCH(QString, id);
    QFETCH(QString, status);
    std::unique_ptr<QNetworkReply> reply(
        post(QStringLiteral("/mirvo/shop/order/orderDetail.ajax"), v.isEmpty() ? QByteArray() : "v=" + QUrl::toPercentEncoding(QString::fromUtf8(v))));
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    QCOMPARE(answer.value(QStringLiteral("code")).toString(), QStringLiteral("200"));
    // data is itself a JSON string, so it is parsed a second time to reach the record.
    const QJsonObject record = QJsonDocument::fromJson(answer.value(QStringLiteral("data")).toString().toUtf8()).object();
    QCOMPARE(record.value(QStringLiteral("id")).toString(), id);
    QCOMPARE(record.value(QStringLiteral("status")).toString(), status);
}

void TstSampleServer::lookupAnswersItsOwnRecord_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("v");
    QTest::addColumn<QString>("name"); // empty: refused
    QTest::addColumn<QString>("priceKey");
    QTest::addColumn<QString>("price");

    const QString hall = QStringLiteral("/mirvo/shop/brand/brandFindById.ajax");
    const QString teacher = QStringLiteral("/mirvo/shop/teacher/teacherFindById.ajax");
    const QString hourly = QStringLiteral("brandPrice");
    const QString lesson = QStringLiteral("seekPrice");
    // Halls answer their price under brandPrice and teachers under seekPrice, both as text. Ids
    // are sent as text or as numbers, and an unknown id, or an object without one, is refused with
    // no record.
    QTest::newRow("hall 1") << hall << QJsonObject{{"id", "1"}} << QStringLiteral("西湖牌友会馆") << hourly << QStringLiteral("42.50");
    QTest::newRow("hall 2") << hall << QJsonObject{{"id", "2"}} << QStringLiteral("钱塘棋牌俱乐部") << hourly << QStringLiteral("38.00");
    QTest::newRow("hall 3") << hall << QJsonObject{{"id", "3"}} << QStringLiteral("运河茶艺牌社") << hourly << QStringLiteral("30.00");
    QTest::newRow("hall 4") << hall << QJsonObject{{"id", "4"}} << QStringLiteral("滨江竞技牌馆") << hourly << QStringLiteral("58.00");
    QTest::newRow("hall 5 by number") << hall << QJsonObject{{"id", 5}} << QStringLiteral("庐州牌友会所") << hourly << QStringLiteral("35.00");
    QTest::newRow("unknown hall") << hall << QJsonObject{{"id", "9"}} << QString() << hourly << QString();
    QTest::newRow("teacher 31") << teacher << QJsonObject{{"id", "31"}} << QStringLiteral("李明远") << lesson << QStringLiteral("80");
    QTest::newRow("teacher 32 by number") << teacher << QJsonObject{{"id", 32}} << QStringLiteral("周慧") << lesson << QStringLiteral("60");
    QTest::newRow("teacher 33") << teacher << QJsonObject{{"id", "33"}} << QStringLiteral("陈立") << lesson << QStringLiteral("50");
    QTest::newRow("no teacher") << teacher << QJsonObject{} << QString() << lesson << QString();
}

// A booking page shows the hall or teacher it was opened for, never the first one.
void TstSampleServer::lookupAnswersItsOwnRecord()
{
    QFETCH(QString, path);
    QFETCH(QJsonObject, v);
    QFETCH(QString, name);
    QFETCH(QString, priceKey);
    QFETCH(QString, price);

    const QJsonObject answer = answerTo(path, v);
    // An empty expected name means refusal, code 300; the record's fields then compare as empty
    // strings.
    QCOMPARE(answer.value(QStringLiteral("code")).toString(), name.isEmpty() ? QStringLiteral("300") : QStringLiteral("200"));
    const QJsonObject record = QJsonDocument::fromJson(answer.value(QStringLiteral("data")).toString().toUtf8()).object();
    QCOMPARE(record.value(QStringLiteral("name")).toString(), name);
    QCOMPARE(record.value(priceKey).toString(), price);
    if (!name.isEmpty())
        QCOMPARE(record.value(QStringLiteral("id")).toVariant().toString(), v.value(QStringLiteral("id")).toVariant().toString());
}

// A friend's new nickname and picture reach the members who list him, as his own lookup has them.
void TstSampleServer::friendListFollowsProfileChanges()
{
    const QString friends = QStringLiteral("/mirvo/shop/member/getFriend.ajax");
    // Lists asker's friends keyed by each record's login name, so the checks do not depend on list
    // order; a repeated login name would keep only the later record.
    const auto listed = [&](const QString &asker) {
        QHash<QString, QJsonObject> byNumber;
        const QJsonObject answer = answerTo(friends, {{"username", asker}});
        for (const QJsonValue &record : QJsonDocument::fromJson(answer.value(QStringLiteral("data")).toString().toUtf8()).array())
            byNumber.insert(record.toObject().value(QStringLiteral("loginName")).toString(), record.toObject());
        return byNumber;
    };
    QHash<QString, QJsonObject> before = listed(QStringLiteral("13800000000"));
    QCOMPARE(before.value(QStringLiteral("13800000001")).value(QStringLiteral("memberName")).toString(), QStringLiteral("牌友小王"));
    QVERIFY(before.contains(QStringLiteral("13800000002")));
    QVERIFY(!before.contains(QStringLiteral("13800000000")));
    // A friend is never listed as his own.
    QVERIFY(!listed(QStringLiteral("13800000001")).contains(QStringLiteral("13800000001")));

    // The change is made by memberId, yet it must show under the friend's login name in another
    // member's list, so the test expects the server to tie that id to the listed friend.
    QCOMPARE(answerTo(QStringLiteral("/mirvo/shop/member/modifyInfo.ajax"),
                      {{"memberId", "101"}, {"memberName", "小王九号"}, {"head", "upload/head/103.png"}})
                 .value(QStringLiteral("code"))
                 .toString(),
             QStringLiteral("200"));
    const QJsonObject changed = listed(QStringLiteral("13800000000")).value(QStringLiteral("13800000001"));
    QCOMPARE(changed.value(QStringLiteral("memberName")).toString(), QStringLiteral("小王九号"));
    QCOMPARE(changed.value(QStringLiteral("head")).toString(), QStringLiteral("upload/head/103.png"));
    // The friend's own lookup must agree with the listed copy on both the name and the picture.
    const QJsonObject lookup = answerTo(QStringLiteral("/mirvo/shop/member/memberByLoginName.ajax"), {{"loginName", "13800000001"}});
    const QJsonObject own = QJsonDocument::fromJson(lookup.value(QStringLiteral("data")).toString().toUtf8()).object();
    QCOMPARE(own.value(QStringLiteral("memberName")).toString(), changed.value(QStringLiteral("memberName")).toString());
    QCOMPARE(own.value(QStringLiteral("head")).toString(), changed.value(QStringLiteral("head")).toString());
    // The others keep theirs.
    QCOMPARE(listed(QStringLiteral("13800000000")).value(QStringLiteral("13800000002")).value(QStringLiteral("memberName")).toString(),
             QStringLiteral("牌友小李"));
}

// 官方网站 opens the site root: a page with the operator's name and a link back to it.
void TstSampleServer::siteRootIsTheWebsite()
{
    // Both the bare origin and the origin with a trailing slash must serve the same site page.
    for (const QString &root : {m_origin, m_origin + QLatin1Char('/')}) {
        std::unique_ptr<QNetworkReply> reply(m_manager.get(QNetworkRequest{QUrl(root)}));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(QLatin1String("text/html")));
        const QString page = QString::fromUtf8(reply->readAll());
        QVERIFY2(page.contains(QStringLiteral("<title>Velmora官网</title>")), qPrintable(page));
        QVERIFY(page.contains(QLatin1String("<h1 id=\"operator\">Velmora</h1>")));
        QVERIFY(page.contains(QLatin1String("href=\"/\"")));
    }
}

void TstSampleServer::staysInsideRoot()
{
    // Raw, so no client tidies the ".." away; the root's parent holds a CMakeLists.txt.
    QTcpSocket socket;
    const QUrl base(m_origin);
    // The host and port come from the origin, and authority gives the same host:port for the Host
    // header.
    socket.connectToHost(base.host(), quint16(base.port()));
    QVERIFY(socket.waitForConnected());
    socket.write("GET /mirvo/../CMakeLists.txt HTTP/1.1\r\nHost: " + base.authority().toLatin1()
                 + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // Reads until the header end and a closing brace have arrived, so the JSON error body is in
    // before the status line is checked; qWaitFor's default timeout bounds the wait.
    QVERIFY(QTest::qWaitFor([&] {
        answer += socket.readAll();
        return answer.contains("\r\n\r\n") && answer.contains('}');
    }));
    // A 404 shows that the path leaving the root was refused, rather than the file in the root's
    // parent being served.
    QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.constData());
}

void TstSampleServer::logsKeysNotValues()
{
    // Credentials sent in v; the server's log line for this path must name both keys and leave out
    // both values.
    const QByteArray v = QUrl::toPercentEncoding(QStringLiteral("{\"userName\":\"mia\",\"passWord\":\"hunter2\"}"));
    std::unique_ptr<QNetworkReply> reply(post(QStringLiteral("/mirvo/user/login.ajax"), "v=" + v));
    QTRY_VERIFY(reply->isFinished());
    QByteArray log;
    // Standard output is gathered until the line for this path appears, since the log can arrive
    // after the reply.
    QVERIFY(QTest::qWaitFor([&] {
        log += m_server.readAllStandardOutput();
        return log.contains("user/login.ajax");
    }));
    QVERIFY2(log.contains("passWord") && log.contains("userName"), log.constData());
    QVERIFY2(!log.contains("hunter2") && !log.contains("mia"), log.constData());
}

QPair<QString, QStringList> TstSampleServer::ask(const QString &path, const QString &v, const QString &key)
{
    // A null v posts an empty body, while any non-null v, even "{}", is sent as a field.
    std::unique_ptr<QNetworkReply> reply(post(path, v.isNull() ? QByteArray() : "v=" + QUrl::toPercentEncoding(v)));
    // On a 5 s timeout an empty pair comes back, and the caller's comparison of the code then
    // fails.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 5000))
        return {};
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    QStringList names;
    // Each entry of the doubly encoded data array gives its value under key; an entry without that
    // key adds an empty string.
    for (const QJsonValue &entry : QJsonDocument::fromJson(answer.value(QStringLiteral("data")).toString().toUtf8()).array())
        names.append(entry[key].toString());
    return {answer.value(QStringLiteral("code")).toString(), names};
}

void TstSampleServer::areaTreeByLevel_data()
{
    QTest::addColumn<QString>("v");
    QTest::addColumn<QStringList>("names");
    // With no v or an empty object the server lists the provinces. An id, as number or text, lists
    // that area's children, and an unknown id lists nothing while still answering 200.
    const QStringList provinces{QStringLiteral("安徽"), QStringLiteral("广东"), QStringLiteral("浙江"), QStringLiteral("河北")};
    QTest::newRow("no v") << QString() << provinces;
    QTest::newRow("empty object") << QStringLiteral("{}") << provinces;
    QTest::newRow("cities, number id") << QStringLiteral("{\"id\":340000}")
                                       << QStringList{QStringLiteral("合肥"), QStringLiteral("芜湖"), QStringLiteral("蚌埠"), QStringLiteral("安庆")};
    QTest::newRow("cities, text id") << QStringLiteral("{\"id\":\"340000\"}")
                                     << QStringList{QStringLiteral("合肥"), QStringLiteral("芜湖"), QStringLiteral("蚌埠"), QStringLiteral("安庆")};
    QTest::newRow("districts") << QStringLiteral("{\"id\":\"440100\"}")
                               << QStringList{QStringLiteral("天河区"), QStringLiteral("荔湾区"), QStringLiteral("越秀区")};
    QTest::newRow("unknown id") << QStringLiteral("{\"id\":1}") << QStringList{};
}

void TstSampleServer::areaTreeByLevel()
{
    QFETCH(QString, v);
    QFETCH(QStringList, names);
    const auto [code, shown] = ask(QStringLiteral("/mirvo/shop/area.ajax"), v, QStringLiteral("name"));
    QCOMPARE(code, QStringLiteral("200"));
    QCOMPARE(shown, names);
}

void TstSampleServer::addressBookForTheRun()
{
    const QString path = QStringLiteral("/mirvo/shop/member/MemberAddress.html");
    // Services are chosen by the service field of v. The book starts with three addresses. Adding
    // appends a fourth, updating id 1 renames the first, and deleting id 2 drops the second.
    // Deleting the unknown id 99 is refused with 300, so the last read lists the renamed first,
    // the third and the new one.
    const QString get = QStringLiteral("{\"service\":\"get\",\"memberId\":\"7\",\"page\":\"1\"}");
    const QString key = QStringLiteral("receiveName");
    QCOMPARE(ask(path, get, key).second, (QStringList{QStringLiteral("王建国"), QStringLiteral("李秀兰"), QStringLiteral("陈晓")}));
    QCOMPARE(ask(path, QStringLiteral("{\"service\":\"add\",\"receiveName\":\"周九\",\"sex\":\"先生\"}"), key).first,
             QStringLiteral("200"));
    QCOMPARE(ask(path, QStringLiteral("{\"service\":\"upd\",\"id\":\"1\",\"receiveName\":\"王建民\"}"), key).first,
             QStringLiteral("200"));
    QCOMPARE(ask(path, QStringLiteral("{\"service\":\"del\",\"id\":2}"), key).first, QStringLiteral("200"));
    QCOMPARE(ask(path, QStringLiteral("{\"service\":\"del\",\"id\":99}"), key).first, QStringLiteral("300"));
    QCOMPARE(ask(path, get, key).second, (QStringList{QStringLiteral("王建民"), QStringLiteral("陈晓"), QStringLiteral("周九")}));
}

void TstSampleServer::memberChangesComeBack()
{
    // The change carries memberId 1 together with an id of 9 and a new password; the lookup below
    // shows that the record keeps id 1.
    const QByteArray v = QUrl::toPercentEncoding(
        QStringLiteral("{\"memberName\":\"新名字\",\"memberId\":\"1\",\"id\":\"9\",\"passWord\":\"654321\"}"));
    std::unique_ptr<QNetworkReply> change(post(QStringLiteral("/mirvo/shop/member/modifyInfo.ajax"), "v=" + v));
    QTRY_VERIFY(change->isFinished());
    // The lookup is by login name, so the change made by member id must reach the record found by
    // number.
    std::unique_ptr<QNetworkReply> lookup(post(QStringLiteral("/mirvo/shop/member/memberByLoginName.ajax"),
                                               "v=" + QUrl::toPercentEncoding(QStringLiteral("{\"loginName\":\"13800000000\"}"))));
    QTRY_VERIFY(lookup->isFinished());
    const QJsonObject body = QJsonDocument::fromJson(lookup->readAll()).object();
    const QJsonObject member = QJsonDocument::fromJson(body.value(QStringLiteral("data")).toString().toUtf8()).object();
    QCOMPARE(member.value(QStringLiteral("memberName")).toString(), QStringLiteral("新名字"));
    // The record's id stays; no password or member id is handed out.
    QCOMPARE(member.value(QStringLiteral("id")).toString(), QStringLiteral("1"));
    QVERIFY(!member.contains(QStringLiteral("passWord")));
    QVERIFY(!member.contains(QStringLiteral("memberId")));

    // Other members' records keep their own; unknown numbers are refused.
    std::unique_ptr<QNetworkReply> other(post(QStringLiteral("/mirvo/shop/member/memberByLoginName.ajax"),
                                              "v=" + QUrl::toPercentEncoding(QStringLiteral("{\"loginName\":\"13800000004\"}"))));
    QTRY_VERIFY(other->isFinished());
    const QJsonObject otherBody = QJsonDocument::fromJson(other->readAll()).object();
    const QJsonObject otherMember = QJsonDocument::fromJson(otherBody.value(QStringLiteral("data")).toString().toUtf8()).object();
    QCOMPARE(otherMember.value(QStringLiteral("memberName")).toString(), QStringLiteral("小王老师"));
    std::unique_ptr<QNetworkReply> unknown(post(QStringLiteral("/mirvo/shop/member/memberByLoginName.ajax"),
                                                "v=" + QUrl::toPercentEncoding(QStringLiteral("{\"loginName\":\"13999999999\"}"))));
    QTRY_VERIFY(unknown->isFinished());
    QCOMPARE(QJsonDocument::fromJson(unknown->readAll()).object().value(QStringLiteral("code")).toString(), QStringLiteral("300"));
    // Asked by a list of names, the known members' records come back, the change with them.
    const QJsonObject several = answerTo(QStringLiteral("/mirvo/shop/member/memberByLoginNames.ajax"),
                                         {{"loginNames", "13800000000,13999999999,13800000004"}});
    QStringList names;
    for (const QJsonValue &record :
         QJsonDocument::fromJson(several.value(QStringLiteral("data")).toString().toUtf8()).array())
        names.append(record.toObject().value(QStringLiteral("memberName")).toString());
    QCOMPARE(names, (QStringList{QStringLiteral("新名字"), QStringLiteral("小王老师")}));

    // The changed password is the one that signs in, for the app as for the messaging server;
    // the sign-in's record carries the change, as the lookups do. The sample password comes
    // back for the tests after this one.
    const QString login = QStringLiteral("/mirvo/shop/member/login.html");
    const auto code = [](const QJsonObject &answer) { return answer.value(QStringLiteral("code")).toString(); };
    const QJsonObject signedIn = answerTo(login, {{"loginName", "13800000000"}, {"passWord", "654321"}});
    QCOMPARE(code(signedIn), QStringLiteral("200"));
    const QJsonObject record = QJsonDocument::fromJson(signedIn.value(QStringLiteral("data")).toString().toUtf8()).object();
    QCOMPARE(record.value(QStringLiteral("memberName")).toString(), QStringLiteral("新名字"));
    QCOMPARE(record.value(QStringLiteral("id")).toString(), QStringLiteral("1"));
    // After the change, the old password no longer signs in.
    QCOMPARE(code(answerTo(login, {{"loginName", "13800000000"}, {"passWord", "123456"}})), QStringLiteral("300"));
    // Changing only the password by memberId puts the sample password back, and
    // registeredNumberSignsIn relies on it.
    QCOMPARE(code(answerTo(QStringLiteral("/mirvo/shop/member/modifyInfo.ajax"), {{"memberId", "1"}, {"passWord", "123456"}})),
             QStringLiteral("200"));
    QCOMPARE(code(answerTo(login, {{"loginName", "13800000000"}, {"passWord", "123456"}})), QStringLiteral("200"));
}

// Serializes v compactly, percent-encodes it as the v field and waits up to 5 s. A timeout, or an
// answer that is not a JSON object, gives an empty object, whose code then reads as an empty
// string.
QJsonObject TstSampleServer::answerTo(const QString &path, const QJsonObject &v)
{
    std::unique_ptr<QNetworkReply> reply(
        post(path, "v=" + QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(v).toJson(QJsonDocument::Compact)))));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 5000))
        return {};
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// Sign-in checks name and password; registration needs the code printed on the console, for
// the number it was sent to, and the new member signs in at once.
void TstSampleServer::registeredNumberSignsIn()
{
    const QString login = QStringLiteral("/mirvo/shop/member/login.html");
    const QString sendCode = QStringLiteral("/mirvo/shop/member/sendRegisterMessage.ajax");
    const QString registration = QStringLiteral("/mirvo/shop/member/register.html");
    const QString number = QStringLiteral("13912345678");
    const auto code = [](const QJsonObject &answer) { return answer.value(QStringLiteral("code")).toString(); };
    const auto record = [](const QJsonObject &answer) {
        return QJsonDocument::fromJson(answer.value(QStringLiteral("data")).toString().toUtf8()).object();
    };

    // The sample member signs in with the sample password again, which holds only if
    // memberChangesComeBack restored it, and the changed one fails.
    const QJsonObject sample = answerTo(login, {{"loginName", "13800000000"}, {"passWord", "123456"}});
    QCOMPARE(code(sample), QStringLiteral("200"));
    QCOMPARE(record(sample).value(QStringLiteral("id")).toString(), QStringLiteral("1"));
    QCOMPARE(code(answerTo(login, {{"loginName", "13800000000"}, {"passWord", "654321"}})), QStringLiteral("300"));
    // The new number cannot sign in before it is registered.
    QCOMPARE(code(answerTo(login, {{"loginName", number}, {"passWord", "abc123"}})), QStringLiteral("300"));
    // No code is sent for a number that is already registered.
    QCOMPARE(code(answerTo(sendCode, {{"mobile", "13800000000"}})), QStringLiteral("300"));

    // Drops earlier output, so the search below sees only what follows this send.
    m_server.readAllStandardOutput();
    const QJsonObject sent = answerTo(sendCode, {{"mobile", number}});
    QCOMPARE(code(sent), QStringLiteral("200"));
    // The number is fixed in the pattern, so a code printed for another number does not match.
    const QRegularExpression printed(QStringLiteral("SMS code for 13912345678: (\\d{6})\n"));
    QRegularExpressionMatch match;
    QByteArray console;
    // Output is collected until the code's line appears, since it can arrive after the reply.
    QVERIFY(QTest::qWaitFor([&] {
        console += m_server.readAllStandardOutput();
        match = printed.match(QString::fromUtf8(console));
        return match.hasMatch();
    }));
    const QString smsCode = match.captured(1);
    // The answer holds no code.
    QVERIFY(!QJsonDocument(sent).toJson().contains(smsCode.toUtf8()));

    // The wrong code is six digits that differ from the real one: 000000, or 000001 when the real
    // code is 000000.
    const QString wrong = smsCode == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
    const QJsonObject wrongCode = answerTo(registration, {{"loginName", number}, {"passWord", "abc123"}, {"code", wrong}});
    QCOMPARE(code(wrongCode), QStringLiteral("300"));
    QCOMPARE(wrongCode.value(QStringLiteral("info")).toString(), QStringLiteral("验证码错误"));
    // The right code for a different number is refused with the same message, so a code only works
    // for its own number.
    const QJsonObject otherNumber =
        answerTo(registration, {{"loginName", "13912345679"}, {"passWord", "abc123"}, {"code", smsCode}});
    QCOMPARE(otherNumber.value(QStringLiteral("info")).toString(), QStringLiteral("验证码错误"));
    // Registration without any code is refused.
    QCOMPARE(code(answerTo(registration, {{"loginName", number}, {"passWord", "abc123"}})), QStringLiteral("300"));

    QCOMPARE(code(answerTo(registration, {{"loginName", number}, {"passWord", "abc123"}, {"code", smsCode}})),
             QStringLiteral("200"));
    const QJsonObject signedIn = answerTo(login, {{"loginName", number}, {"passWord", "abc123"}});
    QCOMPARE(code(signedIn), QStringLiteral("200"));
    QCOMPARE(record(signedIn).value(QStringLiteral("loginName")).toString(), number);
    QVERIFY(!record(signedIn).value(QStringLiteral("id")).toString().isEmpty());
    QCOMPARE(code(answerTo(login, {{"loginName", number}, {"passWord", "123456"}})), QStringLiteral("300"));
    const QJsonObject lookup = answerTo(QStringLiteral("/mirvo/shop/member/memberByLoginName.ajax"), {{"loginName", number}});
    // The lookup finds the new member with the same id that the sign-in record gave.
    QCOMPARE(record(lookup).value(QStringLiteral("id")), record(signedIn).value(QStringLiteral("id")));
    QVERIFY(!record(lookup).contains(QStringLiteral("passWord")));
    // A code is used once, and a registered number gets no other.
    QCOMPARE(code(answerTo(registration, {{"loginName", number}, {"passWord", "abc123"}, {"code", smsCode}})),
             QStringLiteral("300"));
    QCOMPARE(code(answerTo(sendCode, {{"mobile", number}})), QStringLiteral("300"));
}

// As scripts/run starts it: without --root it serves the checkout it was built from.
void TstSampleServer::servesItsCheckoutWithoutRoot()
{
    QProcess server;
    const QString origin = start(server, {});
    // Stops this second server on every exit, a failing QVERIFY2 that returns early included.
    const auto stop = qScopeGuard([&] {
        server.terminate();
        if (!server.waitForFinished())
            server.kill();
    });
    QVERIFY2(!origin.isEmpty(), qPrintable(server.errorString() + QString::fromUtf8(server.readAllStandardError())));
    QNetworkRequest request{QUrl(origin + QStringLiteral("/mirvo/shop/index.ajax"))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // A code of 200 for the index path shows that the server found the sample data without being
    // told the root.
    std::unique_ptr<QNetworkReply> reply(m_manager.post(request, QByteArrayLiteral("v=%7B%7D")));
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("code")).toString(), QStringLiteral("200"));
}

// A core application is enough, since only network replies, sockets and a child process are used.
QTEST_GUILESS_MAIN(TstSampleServer)
#include "tst_sampleserver.moc"
