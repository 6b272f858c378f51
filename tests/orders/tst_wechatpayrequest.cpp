/*
 * Checks payRequsestHandler, which builds WeChat Pay unified-order requests: the MD5 sign over
 * sorted non-empty entries, yuan-to-fen amounts, reading the service's XML answers, and the full
 * round trip against the environment's local server set as the endpoint. Helpers in the anonymous
 * namespace compute the sign rule and answer format on their own, so the handler's output is
 * checked against an independent result rather than echoed. Each test gets a fresh TestEnvironment
 * whose server address init writes into BuildSettings; timing tests drive its fake clock. Results
 * come through a callback taking an optional entry list, empty on failure, while getLasterrCode
 * and getDebugifo expose the error code and accumulated log.
 */
#include "orders/payRequsestHandler.h"

#include "platform/foundation/BuildSettings.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QTest>

#include <algorithm>
#include <memory>

using Entries = payRequsestHandler::Entries;
using StringMap = QMap<QString, QString>;
// Registers the entry list and string map with QMetaType so they can serve as QTest data columns
// and QFETCH targets.
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(StringMap)

namespace {
// One merchant identity and key for every request and answer; the key must never show up in the
// handler's log.
const QString kAppId = QStringLiteral("wxd930ea5d5a258f4f");
const QString kMchId = QStringLiteral("10000100");
const QString kApiKey = QStringLiteral("19f6360dc5bba244e3e737c414b53ef6");
// Endpoint path on the local server, joined onto its host in init and used to queue answers and
// read recorded requests.
const QString kPath = QStringLiteral("pay/unifiedorder");

// Uppercase hex MD5 of the UTF-8 bytes, the form every sign comparison here expects.
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

// The merchant service's side of the sign rule, for answers and checks (no numeric keys here).
QString signOf(StringMap entries, const QString &key)
{
    // Drops any sign entry, so an answer can be signed fresh or a sent request checked against its
    // own sign.
    entries.remove(QStringLiteral("sign"));
    QString text;
    // QMap iterates in QString order, comparing UTF-16 code units, so capitals sort before
    // lowercase and k10 before k2, whereas the handler expects k1, k2, k10.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // Empty values are skipped, key included; each kept pair ends in '&', so the key follows
        // directly, as in a=1&b=2&key=k.
        if (!it.value().isEmpty())
            text += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('&');
    }
    return md5(text + QStringLiteral("key=") + key);
}

QByteArray answerXml(StringMap entries, const QString &key)
{
    // Signs with the given key, so passing a different key yields an answer whose sign the handler
    // rejects.
    entries.insert(QStringLiteral("sign"), signOf(entries, key));
    QByteArray xml = "<xml>";
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        xml += "<" + it.key().toUtf8() + "><![CDATA[" + it.value().toUtf8() + "]]></" + it.key().toUtf8() + ">\n";
    return xml + "</xml>";
}

// A complete answer that passes both the return and result checks and carries a prepay_id.
StringMap successAnswer()
{
    return {
        {QStringLiteral("return_code"), QStringLiteral("SUCCESS")}, {QStringLiteral("return_msg"), QStringLiteral("OK")},
        {QStringLiteral("appid"), kAppId},                          {QStringLiteral("mch_id"), kMchId},
        {QStringLiteral("nonce_str"), QStringLiteral("IITRi8Iabbblz1Jc")},
        {QStringLiteral("result_code"), QStringLiteral("SUCCESS")},
        {QStringLiteral("prepay_id"), QStringLiteral("wx201411101639507cbf6ffd8b0779950874")},
        {QStringLiteral("trade_type"), QStringLiteral("APP")},
    };
}

// Value of the first entry with that key, or an empty string if none; the entries are an ordered
// list of pairs, not a map.
QString value(const Entries &entries, const QString &key)
{
    const auto it = std::find_if(entries.cbegin(), entries.cend(), [&](const auto &entry) { return entry.first == key; });
    return it == entries.cend() ? QString() : it->second;
}
} // namespace

// The WeChat Pay request builder: its sign rule, amounts, answer reading and the unified order
// against a loopback merchant service.
class TestWeChatPayRequest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> env;

    // init sets the app and merchant ids and setKey the signing key; the default is the key the
    // answers are signed with.
    std::unique_ptr<payRequsestHandler> builder(const QString &key = kApiKey)
    {
        auto handler = std::make_unique<payRequsestHandler>();
        handler->init(kAppId, kMchId);
        handler->setKey(key);
        return handler;
    }

    // orderPrice 37.50 must go out as total_fee 3750, orderName as body, orderNo as out_trade_no
    // and notifyUrl as notify_url.
    static QVariantMap order()
    {
        return {
            {QStringLiteral("orderName"), QStringLiteral("牌馆订单")},
            {QStringLiteral("orderPrice"), QStringLiteral("37.50")},
            {QStringLiteral("orderNo"), QStringLiteral("201605121234")},
            {QStringLiteral("notifyUrl"), QStringLiteral("http://127.0.0.1/mirvo/shop/order/payWxCorrection.html")},
        };
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // Points the handler's endpoint at the local server on its current host, so every request
        // in a test reaches it.
        BuildSettings::setValue(QStringLiteral("WeChatPayUnifiedOrderURL"),
                                QStringLiteral("http://%1/%2").arg(env->server().host(), kPath));
    }

    void cleanup() { env.reset(); }

    // signedText is the string before hashing as the handler logs it, the key shown as ***. The
    // rows cover a full request, dropping empty values and any sign or key entries, numbered keys
    // by value, code-unit order, UTF-8 text and key, and the six-entry pay request whose package
    // value itself contains '='.
    void signRule_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("signedText");  // as logged, the key masked
        QTest::addColumn<QString>("sign");

        QTest::newRow("merchant service example")
            << Entries{{"appid", "wxd930ea5d5a258f4f"}, {"mch_id", "10000100"}, {"device_info", "1000"},
                       {"body", "test"}, {"nonce_str", "ibuaiVcKdpRxkhJA"}}
            << kApiKey
            << "appid=wxd930ea5d5a258f4f&body=test&device_info=1000&mch_id=10000100&nonce_str=ibuaiVcKdpRxkhJA&key=***"
            << "9A0A8659F005D6984697E2CA0A9CF3B7";
        QTest::newRow("empty values, sign and key left out")
            << Entries{{"b", "2"}, {"c", ""}, {"sign", "X"}, {"a", "1"}, {"key", "Y"}} << "k" << "a=1&b=2&key=***"
            << "F8F06AFA2E241A36469B9DAC959B3474";
        QTest::newRow("numbers in keys by value")
            << Entries{{"k10", "x"}, {"k2", "y"}, {"k1", "z"}} << "k" << "k1=z&k2=y&k10=x&key=***"
            << "6AA7A9668D85330F14506C16E3484A70";
        QTest::newRow("character codes: capitals first")
            << Entries{{"a", "2"}, {"Z", "1"}} << "k" << "Z=1&a=2&key=***" << "E61D9A85D849CC1083593AF443B3311C";
        QTest::newRow("UTF-8 text")
            << Entries{{"total_fee", "3750"}, {"body", "牌馆订单"}} << "秘钥" << "body=牌馆订单&total_fee=3750&key=***"
            << "6735BBC7E3ED0DCE20A0EE2BF8E91C8D";
        QTest::newRow("pay request: six entries in key order")
            << Entries{{"timestamp", "1463000000"}, {"prepayid", "wx2016"}, {"partnerid", "1900"},
                       {"package", "Sign=WXPay"}, {"noncestr", "N"}, {"appid", "wx1"}}
            << "k" << "appid=wx1&noncestr=N&package=Sign=WXPay&partnerid=1900&prepayid=wx2016&timestamp=1463000000&key=***"
            << "C96F1A85CB0D93F8542EC625DF1EA6D1";
    }

    void signRule()
    {
        QFETCH(Entries, entries);
        QFETCH(QString, key);
        QFETCH(QString, signedText);
        QFETCH(QString, sign);

        auto handler = builder(key);
        // Reading the log returns its text and clears it: the second read is empty.
        QCOMPARE(handler->createMd5Sign(entries), sign);
        QCOMPARE(handler->getDebugifo(), QStringLiteral("MD5签名字符串：\n%1\n\n").arg(signedText));
        QCOMPARE(handler->getDebugifo(), QString());
    }

    // 0.29 and 19.99 are doubles whose product with 100 lands just below the whole number (28.999…
    // and 1998.999…), so truncation would give 28 and 1998; text that is not a number gives 0.
    void totalFee_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<qint64>("fen");
        QTest::newRow("0.01") << "0.01" << qint64(1);
        QTest::newRow("37.50") << "37.50" << qint64(3750);
        QTest::newRow("19.99") << "19.99" << qint64(1999);
        QTest::newRow("0.29") << "0.29" << qint64(29);
        QTest::newRow("1234567.89") << "1234567.89" << qint64(123456789);
        QTest::newRow("whole yuan") << "100" << qint64(10000);
        QTest::newRow("not a number") << "abc" << qint64(0);
    }

    void totalFee()
    {
        QFETCH(QString, price);
        QFETCH(qint64, fen);
        QCOMPARE(payRequsestHandler::totalFee(price), fen);
    }

    // readXml keeps leaf elements only: container b yields its child c, an element named root is
    // skipped, content of a single line feed is dropped while two are kept, empty or self-closed
    // elements give an empty string, entities are decoded, a repeated name keeps the last value,
    // and non-XML, empty input or any DTD gives an empty map.
    void xmlReader_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<StringMap>("map");

        QTest::newRow("CDATA and plain text")
            << QByteArray("<xml><return_code><![CDATA[SUCCESS]]></return_code><total_fee>1</total_fee></xml>")
            << StringMap{{"return_code", "SUCCESS"}, {"total_fee", "1"}};
        QTest::newRow("containers give no entry")
            << QByteArray("<xml>\n<a>1</a>\n<b><c>2</c></b>\n</xml>") << StringMap{{"a", "1"}, {"c", "2"}};
        QTest::newRow("element named root") << QByteArray("<xml><root>x</root><a>1</a></xml>") << StringMap{{"a", "1"}};
        QTest::newRow("single line feed") << QByteArray("<xml><a>\n</a><b>\n\n</b></xml>") << StringMap{{"b", "\n\n"}};
        QTest::newRow("empty element") << QByteArray("<xml><a></a><b/></xml>") << StringMap{{"a", ""}, {"b", ""}};
        QTest::newRow("entities decoded") << QByteArray("<xml><a>x &amp; &lt;y&gt;</a></xml>") << StringMap{{"a", "x & <y>"}};
        QTest::newRow("last of a name wins") << QByteArray("<xml><a>1</a><a>2</a></xml>") << StringMap{{"a", "2"}};
        QTest::newRow("not XML") << QByteArray("<html><body>502 Bad Gateway") << StringMap();
        QTest::newRow("no answer") << QByteArray() << StringMap();
        QTest::newRow("DTD refused")
            << QByteArray("<!DOCTYPE xml [<!ENTITY e \"SUCCESS\">]><xml><return_code>&e;</return_code></xml>")
            << StringMap();
    }

    void xmlReader()
    {
        QFETCH(QByteArray, xml);
        QFETCH(StringMap, map);
        QCOMPARE(payRequsestHandler::readXml(xml), map);
    }

    // genPackage keeps the caller's order, escapes &, < and > in values and still writes the empty
    // attach element, yet signs only the non-empty body and total_fee, appending the sign last.
    void unifiedOrderXml()
    {
        auto handler = builder(QStringLiteral("k"));
        const Entries entries{{"body", "A&B <c>"}, {"attach", ""}, {"total_fee", "1"}};
        const QString xml = handler->genPackage(entries);
        const QString sign = signOf({{"body", "A&B <c>"}, {"total_fee", "1"}}, QStringLiteral("k"));
        QCOMPARE(xml, QStringLiteral("<xml>\n<body>A&amp;B &lt;c&gt;</body>\n<attach></attach>\n<total_fee>1</total_fee>\n"
                                     "<sign>%1</sign>\n</xml>")
                          .arg(sign));
        // What the merchant service reads back is what was signed.
        QCOMPARE(payRequsestHandler::readXml(xml.toUtf8()).value(QStringLiteral("body")), QStringLiteral("A&B <c>"));
    }

    // errcode is what getLasterrCode must give: 0 on success and also when result_code is FAIL, 1
    // when the answer's sign does not match, 2 when return_code is FAIL or the answer is not XML;
    // logged lists fragments the log must contain.
    void unifiedOrder_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<qint64>("errcode");
        QTest::addColumn<QStringList>("logged");

        StringMap fail{{"return_code", "FAIL"}, {"return_msg", "签名错误"}};
        // A well-formed, validly signed answer whose business result is FAIL with a reason, so
        // only the result check refuses it.
        StringMap refused = successAnswer();
        refused.insert(QStringLiteral("result_code"), QStringLiteral("FAIL"));
        refused.insert(QStringLiteral("err_code_des"), QStringLiteral("订单已支付"));

        QTest::newRow("success") << answerXml(successAnswer(), kApiKey) << true << qint64(0)
                                 << QStringList{"获取预支付交易标示成功！\n", "第二步签名成功，sign＝"};
        QTest::newRow("sign mismatch") << answerXml(successAnswer(), QStringLiteral("another key")) << false << qint64(1)
                                       << QStringList{"gen_sign=", "服务器返回签名验证错误！！！\n", "获取prepayid失败！\n"};
        QTest::newRow("return_code FAIL") << answerXml(fail, kApiKey) << false << qint64(2)
                                          << QStringList{"<return_msg><![CDATA[签名错误]]></return_msg>",
                                                         "接口返回错误！！！\n", "获取prepayid失败！\n"};
        QTest::newRow("result_code FAIL") << answerXml(refused, kApiKey) << false << qint64(0)
                                          << QStringList{"订单已支付", "获取prepayid失败！\n"};
        QTest::newRow("not XML") << QByteArray("<html>502</html") << false << qint64(2)
                                 << QStringList{"接口返回错误！！！\n"};
    }

    void unifiedOrder()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, paid);
        QFETCH(qint64, errcode);
        QFETCH(QStringList, logged);

        // Served as text/xml with no delay.
        env->server().reply(kPath, answer, 200, 0, "text/xml");
        auto handler = builder();
        std::optional<Entries> result;
        bool done = false;
        // The callback runs once, with an empty optional on failure; done is polled with QTRY so
        // the event loop can deliver the answer.
        handler->sendPay_demoByOrderDict(order(), [&](const std::optional<Entries> &payRequest) {
            done = true;
            result = payRequest;
        });
        QTRY_VERIFY(done);

        // What went to the merchant service.
        const RecordedRequest sent = env->server().lastRequest(kPath);
        QCOMPARE(sent.method, QStringLiteral("POST"));
        QCOMPARE(sent.contentType, QStringLiteral("text/xml"));
        const StringMap xml = payRequsestHandler::readXml(sent.body);
        // QMap returns keys sorted, so this is the exact set of eleven fields sent, no more and
        // none missing.
        QCOMPARE(xml.keys(), (QStringList{"appid", "body", "device_info", "mch_id", "nonce_str", "notify_url",
                                          "out_trade_no", "sign", "spbill_create_ip", "total_fee", "trade_type"}));
        QCOMPARE(xml.value("appid"), kAppId);
        QCOMPARE(xml.value("mch_id"), kMchId);
        QCOMPARE(xml.value("device_info"), QStringLiteral("APP-001"));
        QCOMPARE(xml.value("trade_type"), QStringLiteral("APP"));
        QCOMPARE(xml.value("body"), QStringLiteral("牌馆订单"));
        QCOMPARE(xml.value("out_trade_no"), QStringLiteral("201605121234"));
        QCOMPARE(xml.value("notify_url"), order().value("notifyUrl").toString());
        // 37.50 yuan goes out as 3750 fen.
        QCOMPARE(xml.value("total_fee"), QStringLiteral("3750"));
        QVERIFY(!xml.value("nonce_str").isEmpty());
        // The request's sign matches the rule recomputed over all its other fields with the API
        // key.
        QCOMPARE(xml.value("sign"), signOf(xml, kApiKey));

        QCOMPARE(result.has_value(), paid);
        QCOMPARE(handler->getLasterrCode(), errcode);
        const QString log = handler->getDebugifo();
        // The raw answer follows its header in the log whatever the outcome.
        QVERIFY(log.contains(QStringLiteral("服务器返回：\n") + QString::fromUtf8(answer)));
        for (const QString &text : logged)
            QVERIFY2(log.contains(text), qPrintable(text));
        // Every logged sign string masks the key.
        QVERIFY(!log.contains(kApiKey));
        if (!paid)
            return;

        // The pay request for the WeChat kit, in the documented order, signed with the API key.
        QStringList keys;
        for (const auto &entry : *result)
            keys.append(entry.first);
        // Entries in key order with sign last.
        QCOMPARE(keys, (QStringList{"appid", "noncestr", "package", "partnerid", "prepayid", "timestamp", "sign"}));
        QCOMPARE(value(*result, "appid"), kAppId);
        QCOMPARE(value(*result, "partnerid"), kMchId);
        QCOMPARE(value(*result, "prepayid"), successAnswer().value("prepay_id"));
        QCOMPARE(value(*result, "package"), QStringLiteral("Sign=WXPay"));
        const QString timestamp = value(*result, "timestamp");
        QVERIFY(timestamp.toLongLong() > 1600000000);
        // noncestr is the MD5 of the timestamp text, so the two must agree.
        QCOMPARE(value(*result, "noncestr"), md5(timestamp));
        // Copied into a map so signOf can recompute; none of these keys holds digits, so map order
        // matches the handler's.
        StringMap signedEntries;
        for (const auto &[key, text] : *result)
            signedEntries.insert(key, text);
        QCOMPARE(value(*result, "sign"), signOf(signedEntries, kApiKey));
    }

    void unifiedOrderTimesOut()
    {
        // The answer is held 60000 ms; on the fake clock the handler gives up at 5000 ms, where
        // 4999 brings nothing and one more brings a single empty result with error code 2 and the
        // missing answer logged as (null).
        env->server().reply(kPath, answerXml(successAnswer(), kApiKey), 200, 60000, "text/xml");
        auto handler = builder();
        int calls = 0;
        std::optional<Entries> result;
        handler->sendPay_demoByOrderDict(order(), [&](const std::optional<Entries> &payRequest) {
            ++calls;
            result = payRequest;
        });
        QVERIFY(env->server().waitForRequests(1));
        env->clock().advance(4999);
        QCOMPARE(calls, 0);
        env->clock().advance(1);
        QCOMPARE(calls, 1);
        QVERIFY(!result);
        QCOMPARE(handler->getLasterrCode(), qint64(2));
        const QString log = handler->getDebugifo();
        QVERIFY(log.contains(QStringLiteral("服务器返回：\n(null)\n\n接口返回错误！！！\n")));
        QVERIFY(log.endsWith(QStringLiteral("获取prepayid失败！\n")));
        // The aborted request never reports a second time.
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }

    void endpointOutsideThisMachineNeedsTls()
    {
        // A plain http endpoint on a host other than this machine ends in an empty result and
        // error code 2.
        BuildSettings::setValue(QStringLiteral("WeChatPayUnifiedOrderURL"), QStringLiteral("http://example.com/pay/unifiedorder"));
        auto handler = builder();
        bool done = false;
        std::optional<Entries> result;
        handler->sendPay_demoByOrderDict(order(), [&](const std::optional<Entries> &payRequest) {
            done = true;
            result = payRequest;
        });
        QTRY_VERIFY(done);
        QVERIFY(!result);
        QCOMPARE(handler->getLasterrCode(), qint64(2));
    }

    void builderGoneBeforeAnswer()
    {
        // The answer is held 200 ms; the handler is destroyed once the request has arrived, and
        // 400 ms later the callback has still not run.
        env->server().reply(kPath, answerXml(successAnswer(), kApiKey), 200, 200, "text/xml");
        auto handler = builder();
        bool called = false;
        handler->sendPay_demoByOrderDict(order(), [&](const std::optional<Entries> &) { called = true; });
        QVERIFY(env->server().waitForRequests(1));
        handler.reset();
        QTest::qWait(400);
        QVERIFY(!called);
    }
};

// Runs the private slots in declaration order with init and cleanup around each; the moc include
// supplies the Q_OBJECT code for this class.
QTEST_MAIN(TestWeChatPayRequest)
#include "tst_wechatpayrequest.moc"
