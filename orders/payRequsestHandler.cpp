/*
 * Builds a WeChat Pay payment in two signed steps. sendPay_demoByOrderDict makes the unified-order
 * parameters, and sendPrepay signs them, writes them as XML and posts them. checkAnswer parses the
 * reply with readXml, checks its sign and takes the prepay_id. A second sign over the pay-request
 * fields then goes to the caller. init and setKey must come first, because the endpoint, app id,
 * merchant id and API key are read from members on every sign and post. Each step appends to
 * m_debugInfo, and getDebugifo drains it.
 */
#include "orders/payRequsestHandler.h"

#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Timer.h"
#include "platform/net/HttpClient.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {
// After 5 s the exchange settles with nothing; an answer arriving later is ignored.
constexpr int kPrepayTimeoutMs = 5000;
// WeChat Pay wants the payer's address; a fixed one stands for every device.
const char kSpbillCreateIp[] = "127.0.0.1";

// Upper-case hex of the MD5 of the UTF-8 bytes, used for the sign and for the second step's
// noncestr.
QString md5Upper(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The order and pay data go to this address with their sign: only over TLS, or to this machine.
bool isTrustedEndpoint(const QUrl &url)
{
    // Plain http passes only when the host parses as a loopback IP; "localhost" is a name, not an
    // address, so it is refused.
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}
} // namespace

payRequsestHandler::payRequsestHandler(QObject *parent)
    : QObject(parent)
{
}

QString payRequsestHandler::unifiedOrderUrl()
{
    return BuildSettings::value(QStringLiteral("WeChatPayUnifiedOrderURL"),
                                QStringLiteral("https://api.mch.weixin.qq.com/pay/unifiedorder"));
}

bool payRequsestHandler::init(const QString &appId, const QString &mch_id)
{
    // The endpoint is read here, so a changed setting counts only from the next init; the log
    // starts empty.
    m_payUrl = unifiedOrderUrl();
    m_debugInfo.clear();
    m_appid = appId;
    m_mchid = mch_id;
    return true;
}

void payRequsestHandler::setKey(const QString &key)
{
    m_spkey = key;
}

QString payRequsestHandler::getDebugifo()
{
    // Hands back the log and leaves it empty in one step.
    return std::exchange(m_debugInfo, QString());
}

// Example: "a2" before "a10", since the runs "2" and "10" differ in length. "a02" and "a2" have
// equal values, so the final plain comparison puts "a02" first.
bool payRequsestHandler::signKeyLess(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && isAsciiDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isAsciiDigit(b[endB]))
                ++endB;
            // Leading zeros do not change a number's value.
            while (i < endA - 1 && a[i] == QLatin1Char('0'))
                ++i;
            while (j < endB - 1 && b[j] == QLatin1Char('0'))
                ++j;
            const QStringView runA = QStringView(a).sliced(i, endA - i);
            const QStringView runB = QStringView(b).sliced(j, endB - j);
            // Runs of equal length compare as text, which matches their numeric order.
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (runA != runB)
                return runA < runB;
            i = endA;
            j = endB;
            continue;
        }
        // Non-digits, or a digit against a non-digit, compare by UTF-16 code unit.
        if (a[i] != b[j])
            return a[i].unicode() < b[j].unicode();
        ++i;
        ++j;
    }
    // One key ran out first: the shorter remainder, such as a prefix, sorts first.
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    // Equal but for leading zeros: plain order keeps the sort strict.
    return a < b;
}

QString payRequsestHandler::createMd5Sign(const Entries &entries)
{
    Entries sorted = entries;
    // A stable sort keeps duplicate keys in their given order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &x, const auto &y) { return signKeyLess(x.first, y.first); });
    QString text;
    for (const auto &[key, value] : std::as_const(sorted)) {
        // "sign" is left out because checkAnswer passes the answer's own sign, which must not
        // enter its own check; empty values are dropped too.
        if (value.isEmpty() || key == QLatin1String("sign") || key == QLatin1String("key"))
            continue;
        text += key + QLatin1Char('=') + value + QLatin1Char('&');
    }
    // The log reaches the console: the API key stays out of it.
    log(QStringLiteral("MD5签名字符串：\n%1\n\n").arg(text + QStringLiteral("key=***")));
    // The key comes after the last '&', as in "appid=x&mch_id=y&key=K".
    text += QStringLiteral("key=") + m_spkey;
    return md5Upper(text);
}

QString payRequsestHandler::genPackage(const Entries &entries)
{
    const QString sign = createMd5Sign(entries);
    QString xml = QStringLiteral("<xml>\n");
    // Escaped so that no value (an order name, say) can end its element or add one.
    for (const auto &[key, value] : entries)
        xml += QLatin1Char('<') + key + QLatin1Char('>') + value.toHtmlEscaped() + QStringLiteral("</") + key + QStringLiteral(">\n");
    xml += QStringLiteral("<sign>") + sign + QStringLiteral("</sign>\n</xml>");
    return xml;
}

void payRequsestHandler::sendPrepay(const Entries &entries, PrepayDone done)
{
    const QString xml = genPackage(entries);
    log(QStringLiteral("API链接:%1\n").arg(m_payUrl));
    log(QStringLiteral("发送的xml:%1\n").arg(xml));

    // The answer or the time-out, whichever comes first, settles the exchange; dropping the
    // exchange object aborts a request still running.
    auto *exchange = new QObject(this);
    // Every copy of settle shares this flag, so the answer, the error and the time-out settle at
    // most once between them.
    auto settled = std::make_shared<bool>(false);
    auto settle = [this, exchange, settled, done = std::move(done)](const std::optional<QByteArray> &answer) {
        if (*settled)
            return;
        *settled = true;
        // deleteLater, because settle can run inside a signal of the exchange's own children.
        exchange->deleteLater();
        checkAnswer(answer, done);
    };

    const QUrl url(m_payUrl);
    if (!isTrustedEndpoint(url)) {
        qWarning().noquote() << QStringLiteral("WeChat Pay endpoint refused (https or this machine only):") << m_payUrl;
        // Queued, so that done never runs before sendPrepay returns, as on the network path.
        QMetaObject::invokeMethod(exchange, [settle] { settle(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    // The timer is a child of the exchange and goes with it once settled.
    auto *timeout = new Timer(exchange);
    timeout->setSingleShot(true);
    connect(timeout, &Timer::timeout, exchange, [settle] { settle(std::nullopt); });
    timeout->start(kPrepayTimeoutMs);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
    request.setRawHeader(QByteArrayLiteral("charset"), QByteArrayLiteral("UTF-8"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    HttpClient::shared()->post(
        request, xml.toUtf8(), exchange, [settle](const QByteArray &body) { settle(body); },
        [settle](const HttpError &error) {
            // An HTTP error that still has a body is checked like an answer; an empty body counts
            // as no answer.
            settle(error.body.isEmpty() ? std::nullopt : std::optional<QByteArray>(error.body));
        });
}

void payRequsestHandler::checkAnswer(const std::optional<QByteArray> &answer, const PrepayDone &done)
{
    log(QStringLiteral("服务器返回：\n%1\n\n").arg(answer ? QString::fromUtf8(*answer) : QStringLiteral("(null)")));
    // No answer gives an empty map, which fails the return_code test as ReturnCodeFailed.
    const QMap<QString, QString> map = answer ? readXml(*answer) : QMap<QString, QString>();
    if (map.value(QStringLiteral("return_code")) != QLatin1String("SUCCESS")) {
        m_lastErrcode = ReturnCodeFailed;
        log(QStringLiteral("接口返回错误！！！\n"));
        done(std::nullopt);
        return;
    }
    // The received "sign" rides along, but createMd5Sign skips it and re-sorts the keys.
    Entries entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries.append({it.key(), it.value()});
    const QString sign = createMd5Sign(entries);
    const QString received = map.value(QStringLiteral("sign"));
    if (sign != received) {
        m_lastErrcode = SignMismatch;
        log(QStringLiteral("gen_sign=%1\n   _sign=%2\n").arg(sign, received));
        log(QStringLiteral("服务器返回签名验证错误！！！\n"));
        done(std::nullopt);
        return;
    }
    const QString prepayId = map.value(QStringLiteral("prepay_id"));
    // return_code only says the exchange worked; result_code says whether the order was placed. A
    // placed order without prepay_id also ends in nothing.
    if (map.value(QStringLiteral("result_code")) != QLatin1String("SUCCESS") || prepayId.isEmpty()) {
        done(std::nullopt);
        return;
    }
    log(QStringLiteral("获取预支付交易标示成功！\n"));
    done(prepayId);
}

void payRequsestHandler::sendPay_demoByOrderDict(const QVariantMap &order, PayDone done)
{
    // The nonce is a random 32-bit number written in decimal.
    const QString nonce = QString::number(QRandomGenerator::system()->generate());
    const Entries parameters = {
        {QStringLiteral("appid"), m_appid},
        {QStringLiteral("mch_id"), m_mchid},
        {QStringLiteral("device_info"), QStringLiteral("APP-001")},
        {QStringLiteral("nonce_str"), nonce},
        {QStringLiteral("trade_type"), QStringLiteral("APP")},
        {QStringLiteral("body"), order.value(QStringLiteral("orderName")).toString()},
        {QStringLiteral("notify_url"), order.value(QStringLiteral("notifyUrl")).toString()},
        {QStringLiteral("out_trade_no"), order.value(QStringLiteral("orderNo")).toString()},
        {QStringLiteral("spbill_create_ip"), QString::fromLatin1(kSpbillCreateIp)},
        {QStringLiteral("total_fee"), QString::number(totalFee(order.value(QStringLiteral("orderPrice")).toString()))},
    };
    // The callback uses this object's ids, so the builder must outlive the post.
    sendPrepay(parameters, [this, done = std::move(done)](const std::optional<QString> &prepayId) {
        if (!prepayId) {
            log(QStringLiteral("获取prepayid失败！\n"));
            done(std::nullopt);
            return;
        }
        // Seconds since the epoch; the nonce is derived from the timestamp, not random.
        const QString timestamp = QString::number(QDateTime::currentSecsSinceEpoch());
        Entries request = {
            {QStringLiteral("appid"), m_appid},
            {QStringLiteral("noncestr"), md5Upper(timestamp)},
            {QStringLiteral("package"), QStringLiteral("Sign=WXPay")},
            {QStringLiteral("partnerid"), m_mchid},
            {QStringLiteral("prepayid"), *prepayId},
            {QStringLiteral("timestamp"), timestamp},
        };
        // Signed over the six fields, then the sign is appended, so done gets them in the listed
        // order with sign last.
        const QString sign = createMd5Sign(request);
        request.append({QStringLiteral("sign"), sign});
        log(QStringLiteral("第二步签名成功，sign＝%1\n").arg(sign));
        done(request);
    });
}

QMap<QString, QString> payRequsestHandler::readXml(const QByteArray &xml)
{
    // Open elements form a stack. Text gathers on the innermost one, and an element that had
    // children is a container.
    struct Open {
        QString name;
        QString text;
        bool hasChildren = false;
    };
    QMap<QString, QString> map;
    QList<Open> open;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // Answers never declare a DTD; refusing one keeps entity tricks out.
            return {};
        case QXmlStreamReader::StartElement:
            if (!open.isEmpty())
                open.last().hasChildren = true;
            open.append({reader.name().toString(), {}, false});
            break;
        case QXmlStreamReader::Characters:
            if (!open.isEmpty())
                open.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            const Open element = open.takeLast();
            // Containers such as the root give no entry: the map is flat.
            if (!element.hasChildren && element.name != QLatin1String("root") && element.text != QLatin1String("\n"))
                map.insert(element.name, element.text);
            break;
        }
        default:
            break;
        }
    }
    // A parse error, including text that ends early, stops the loop and gives an empty map.
    return reader.hasError() ? QMap<QString, QString>() : map;
}

qint64 payRequsestHandler::totalFee(const QString &orderPrice)
{
    bool ok = false;
    // Example: " 12.50 " gives 12.5 yuan, which becomes 1250 fen.
    const double yuan = orderPrice.trimmed().toDouble(&ok);
    // Far beyond any order, and keeps the conversion below defined.
    if (!ok || !std::isfinite(yuan) || std::fabs(yuan) > 1e12)
        return 0;
    return std::llround(yuan * 100.0);
}
