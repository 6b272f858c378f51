#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// Turns an order into a WeChat Pay payment: places the unified order with the merchant
// service, checks the answer's sign and builds the signed pay request for the WeChat kit.
// It keeps a step log from which the payment page takes the error text. One builder serves
// one payment; its callbacks run on the main thread while it lives.
class payRequsestHandler : public QObject {
    Q_OBJECT
public:
    // Parameters in the order they are written (sent, logged, handed on).
    using Entries = QList<QPair<QString, QString>>;
    using PrepayDone = std::function<void(const std::optional<QString> &prepayId)>;
    using PayDone = std::function<void(const std::optional<Entries> &payRequest)>;

    enum ErrorCode : qint64 { NoError = 0, SignMismatch = 1, ReturnCodeFailed = 2 };

    explicit payRequsestHandler(QObject *parent = nullptr);

    // The unified-order endpoint: the setting "WeChatPayUnifiedOrderURL".
    static QString unifiedOrderUrl();

    bool init(const QString &appId, const QString &mch_id);  // init:mch_id:
    void setKey(const QString &key);

    // `order`: "orderName", "orderPrice" (yuan as decimal text), "orderNo", "notifyUrl".
    // `done` gets appid, noncestr, package, partnerid, prepayid, timestamp and sign, in
    // that order, or nothing when the unified order failed.
    void sendPay_demoByOrderDict(const QVariantMap &order, PayDone done);
    // A copy of the log; the log is empty afterwards.
    QString getDebugifo();
    qint64 getLasterrCode() const { return m_lastErrcode; }

    // WeChat Pay's MD5 sign of `entries` with the API key.
    QString createMd5Sign(const Entries &entries);
    // The unified-order XML text of `entries` with their sign.
    QString genPackage(const Entries &entries);
    // Posts the unified order; `done` gets the prepay_id, or nothing.
    void sendPrepay(const Entries &entries, PrepayDone done);

    // An answer's leaf elements by name; nothing for text that is not well-formed XML.
    static QMap<QString, QString> readXml(const QByteArray &xml);
    // Yuan as decimal text to whole fen, rounded.
    static qint64 totalFee(const QString &orderPrice);
    // Key order of the sign rule: digit runs by their value, all else by character code.
    static bool signKeyLess(const QString &a, const QString &b);

private:
    void log(const QString &text) { m_debugInfo += text; }
    void checkAnswer(const std::optional<QByteArray> &answer, const PrepayDone &done);

    QString m_payUrl;
    qint64 m_lastErrcode = NoError;
    QString m_debugInfo;
    QString m_appid;
    QString m_mchid;
    QString m_spkey;
};
