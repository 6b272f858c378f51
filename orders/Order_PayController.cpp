/*
 * Shows an order handed over by the page that created it (m_handoff) and takes payment through
 * WeChat or Alipay. With a positive price, the member picks a wallet, with WeChat checked first.
 * payButtonClick then either asks the merchant service for a WeChat prepay request, sends it to
 * the WeChat app and registers this page with WechatPayReturn for the answer, or signs an Alipay
 * order text and hands it to the Alipay wallet. Both answers end in showResult, whose alert tag is
 * 0 for failures. The failure texts come from the Alipay_returnCode and WX_returnCode config
 * tables, which are read at load.
 */
#include "orders/Order_PayController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/FormStyle.h"
#include "core/NoticeHUD.h"
#include "core/WechatPayReturn.h"
#include "orders/AlipayOrder.h"
#include "orders/AlipayOrderSigner.h"
#include "orders/OrderRecord.h"
#include "orders/payRequsestHandler.h"
#include "platform/foundation/Format.h"
#include "platform/kits/AlipayKit.h"
#include "platform/kits/SandboxWallet.h"
#include "platform/kits/UrlSchemeRouter.h"
#include "platform/kits/WeChatKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Shown when a WeChat prepay request fails and no message can be taken from the builder's log.
const QString kPayError = QStringLiteral("支付错误");
const QString kPayFailed = QStringLiteral("订单支付失败");

QString setting(const QString &key)
{
    return AppConfig::getStringByUserConfigInfo(key).toString();
}

QVariantMap table(const QString &key)
{
    return AppConfig::getDictionaryByUserConfigInfo(key).toMap();
}

// A table's message for a result; null when it has none or an empty one.
QString entry(const QVariantMap &table, const QString &key)
{
    // Both a missing key and an empty text give a null QString, so callers need only one isEmpty
    // test before falling back.
    const QVariant value = table.value(key);
    const QString text = value.isNull() ? QString() : Format::describe(value);
    return text.isEmpty() ? QString() : text;
}

// The value of the last `key=value` piece of an Alipay result text: what lies between its
// first and second "=" ("\"true\"" for success="true"); null when there is no such piece.
QString resultField(const QString &result, const QString &key)
{
    QString value;
    for (const QString &piece : result.split(QLatin1Char('&'))) {
        if (piece.section(QLatin1Char('='), 0, 0) == key)
            value = piece.section(QLatin1Char('='), 1, 1);
    }
    return value;
}

// The merchant service's return_msg from the builder's log: the text between the first and
// the second "return_msg" less the tag's brackets, without a CDATA wrapper.
QString returnMessage(const QString &log)
{
    // Example: for a log holding "<return_msg><![CDATA[OK]]></return_msg>", between is
    // "><![CDATA[OK]]></". Dropping its first character and last two gives "<![CDATA[OK]]>", and
    // stripping the wrapper leaves "OK". Text shorter than 3 characters leaves nothing to strip,
    // so it gives null.
    const QString marker = QStringLiteral("return_msg");
    const qsizetype first = log.indexOf(marker);
    if (first < 0)
        return {};
    const qsizetype start = first + marker.size();
    const qsizetype second = log.indexOf(marker, start);
    const QString between = second < 0 ? log.mid(start) : log.mid(start, second - start);
    if (between.size() < 3)
        return {};
    QString text = between.mid(1, between.size() - 3);
    const QString open = QStringLiteral("<![CDATA[");
    const QString close = QStringLiteral("]]>");
    if (text.startsWith(open) && text.endsWith(close))
        text = text.mid(open.size(), text.size() - open.size() - close.size());
    return text;
}

QWidget *whiteRow(QWidget *parent)
{
    // A panel 50 pixels high for one payment choice.
    QWidget *row = FormStyle::makePanel(parent);
    row->setFixedHeight(50);
    return row;
}

QPushButton *choiceButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    // Checkable, so the icon set in viewDidLoad shows the tick for the checked state and the empty
    // circle otherwise.
    button->setCheckable(true);
    button->setFlat(true);
    button->setFixedSize(44, 44);
    button->setIconSize(QSize(22, 22));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return button;
}
} // namespace

Order_PayController::Order_PayController(QObject *parent)
    : ViewController(parent)
{
}

void Order_PayController::viewDidLoad()
{
    setTitle(QStringLiteral("确认支付"));
    // The back action goes past the page that created the order, like a successful payment does.
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });

    buildViews();

    // A zero, negative or unreadable price hides the wallet choices, leaving only the button;
    // payButtonClick checks the same condition.
    if (price() <= 0) {
        m_payTypeLab->hide();
        m_wechatView->hide();
        m_aliView->hide();
    } else {
        // The "xz" pixmap is for the checked state, in both normal and active modes; the "wz"
        // pixmap is for unchecked.
        QIcon choice;
        choice.addPixmap(ImageLibrary::named(QStringLiteral("iconfont_wz")), QIcon::Normal, QIcon::Off);
        choice.addPixmap(ImageLibrary::named(QStringLiteral("iconfont_xz")), QIcon::Normal, QIcon::On);
        choice.addPixmap(ImageLibrary::named(QStringLiteral("iconfont_xz")), QIcon::Active, QIcon::On);
        m_wechatButton->setIcon(choice);
        m_aliButton->setIcon(choice);
        // The two buttons belong to no group; the row handlers below keep exactly one of them
        // checked.
        m_wechatButton->setChecked(true);
    }

    m_footView->setAutoFillBackground(true);
    QPalette green = m_footView->palette();
    green.setColor(QPalette::Window, AppConfig::colorWithHexString(QStringLiteral("#009e6f")));
    m_footView->setPalette(green);
    m_payButton->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #009e6f; border: none;"
                                              " border-radius: 4px; font-size: 16px; }"));

    // The handoff must be set before the view loads: its texts are copied into the labels once,
    // here.
    m_orderNO->setText(m_handoff.orderNoValue);
    m_orderType->setText(m_handoff.orderTypeValue);
    m_orderName->setText(m_handoff.orderNameValue);
    m_orderPrice->setText(Format::string(QStringLiteral("¥%@"), m_handoff.orderPriceValue));
    FormStyle::setTextColor(m_orderPrice, AppConfig::colorWithHexString(QStringLiteral("#009e6f")));

    m_alipayReturnCode = table(QStringLiteral("Alipay_returnCode"));
    m_wxReturnCode = table(QStringLiteral("WX_returnCode"));
}

void Order_PayController::buildViews()
{
    auto *page = new QVBoxLayout(view());
    page->setContentsMargins(0, 10, 0, 0);
    page->setSpacing(0);

    QWidget *order = FormStyle::makePanel(view());
    auto *rows = new QVBoxLayout(order);
    rows->setContentsMargins(15, 10, 15, 10);
    rows->setSpacing(8);
    // The caption is fixed at 80 pixels and top-aligned, so a wrapped value stays beside its
    // caption; the lambda returns the value label.
    const auto addRow = [order, rows](const QString &caption, const QString &name) {
        auto *value = new PlainLabel(order);
        value->setObjectName(name);
        value->setWordWrap(true);
        auto *line = new QHBoxLayout;
        auto *label = new PlainLabel(caption, order);
        label->setFixedWidth(80);
        FormStyle::setTextColor(label, AppConfig::colorWithHexString(QStringLiteral("#454545")));
        line->addWidget(label, 0, Qt::AlignTop);
        line->addWidget(value, 1);
        rows->addLayout(line);
        return value;
    };
    m_orderNO = addRow(QStringLiteral("订单编号"), QStringLiteral("orderNO"));
    m_orderType = addRow(QStringLiteral("订单类型"), QStringLiteral("orderType"));
    m_orderName = addRow(QStringLiteral("订单内容"), QStringLiteral("orderName"));
    m_orderPrice = addRow(QStringLiteral("订单金额"), QStringLiteral("orderPrice"));
    page->addWidget(order);

    m_payTypeLab = new PlainLabel(QStringLiteral("选择支付方式"), view());
    m_payTypeLab->setObjectName(QStringLiteral("payTypeLab"));
    m_payTypeLab->setContentsMargins(15, 15, 15, 8);
    page->addWidget(m_payTypeLab);

    // The whole row, caption included, chooses; its tick only shows the choice.
    const auto addChoice = [this, page](const QString &caption, QPushButton **button, void (Order_PayController::*choose)()) {
        QWidget *choice = whiteRow(view());
        *button = choiceButton(choice);
        (*button)->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPushButton *row = FormStyle::layOutTappableRow(choice, new PlainLabel(caption, choice), nullptr, *button, 15, 15, 5);
        connect(row, &QPushButton::clicked, this, choose);
        page->addWidget(choice);
        return choice;
    };
    // addChoice fills these through their addresses; they are then kept in the members.
    QPushButton *wechat = nullptr;
    QPushButton *ali = nullptr;
    m_wechatView = addChoice(QStringLiteral("微信支付"), &wechat, &Order_PayController::wechatButtonClick);
    m_wechatView->setObjectName(QStringLiteral("wechatView"));
    page->addSpacing(1);
    m_aliView = addChoice(QStringLiteral("支付宝支付"), &ali, &Order_PayController::alipayButtonClick);
    m_aliView->setObjectName(QStringLiteral("aliView"));
    m_wechatButton = wechat;
    m_wechatButton->setObjectName(QStringLiteral("wechatButton"));
    m_aliButton = ali;
    m_aliButton->setObjectName(QStringLiteral("aliButton"));
    // The stretch pushes the green footer to the bottom of the page.
    page->addStretch();

    m_footView = new QWidget(view());
    m_footView->setObjectName(QStringLiteral("footView"));
    m_footView->setFixedHeight(50);
    m_payButton = new QPushButton(QStringLiteral("确认支付"), m_footView);
    m_payButton->setObjectName(QStringLiteral("payButton"));
    m_payButton->setFixedHeight(36);
    auto *bar = new QHBoxLayout(m_footView);
    bar->setContentsMargins(15, 7, 15, 7);
    bar->addWidget(m_payButton);
    page->addWidget(m_footView);

    connect(m_payButton, &QPushButton::clicked, this, &Order_PayController::payButtonClick);
}

double Order_PayController::price() const
{
    // The price comes from the handoff text, trimmed. Unreadable text, or a value such as "inf" or
    // "nan", counts as 0, which means a free order.
    bool ok = false;
    const double value = m_handoff.orderPriceValue.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

void Order_PayController::wechatButtonClick()
{
    m_wechatButton->setChecked(true);
    m_aliButton->setChecked(false);
}

void Order_PayController::alipayButtonClick()
{
    m_aliButton->setChecked(true);
    m_wechatButton->setChecked(false);
}

void Order_PayController::payButtonClick()
{
    // A free order only gets a hint; no wallet is called.
    if (price() <= 0) {
        showHint(QStringLiteral("后台直接修改状态"));
        return;
    }
    // With only two choices, an unchecked WeChat button means Alipay.
    if (m_wechatButton->isChecked())
        sendPay_demo(m_handoff.orderNoValue, m_handoff.orderPriceValue);
    else
        AliPayOrder();
}

void Order_PayController::AliPayOrder()
{
    const QString orderText = AlipayOrder::fromHandoff(m_handoff).description();
    qDebug().noquote() << Format::string(QStringLiteral("orderText = %@"), orderText);
    // The partner id names the app's return scheme: without one it would be the wallet's own.
    const QString partner = setting(QStringLiteral("Alipay_partner"));
    // Signing happens only when there is both an order text and a partner id. With no signature,
    // the payment stops here, noted only in the log.
    const QString signedString = orderText.isEmpty() || partner.isEmpty()
        ? QString()
        : AlipayOrderSigner(setting(QStringLiteral("Alipay_privateKey"))).signString(orderText);
    qDebug().noquote() << Format::string(QStringLiteral("==signedString:%@"), signedString);
    if (signedString.isEmpty())
        return;

    // The wallet must be able to open an "alipay:" URL; otherwise, the member is told it is not
    // installed.
    if (!UrlSchemeRouter::shared()->canOpenURL(QUrl(QStringLiteral("alipay:")))) {
        (new AlertView(QStringLiteral("提示信息"), QStringLiteral("未安装支付宝钱包!"), QStringLiteral("确定"), {}))->show();
        return;
    }
    // The wallet returns to the scheme "alipay" followed by the partner id, and its answer comes
    // back through the callback to alipayResult.
    AlipayKit::shared()->payOrder(AlipayOrder::paymentString(orderText, signedString),
                                  Format::string(QStringLiteral("alipay%@"), partner), this,
                                  [this](const QVariantMap &resultDic) { alipayResult(resultDic); });
}

void Order_PayController::alipayResult(const QVariantMap &resultDic)
{
    qDebug().noquote() << Format::string(QStringLiteral("reslut = %@"), resultDic);
    const QString status = resultDic.value(QStringLiteral("resultStatus")).toString();
    const QString result = resultDic.value(QStringLiteral("result")).toString();
    // Paid only when the wallet says so for this very order.
    const bool paid = status == QLatin1String("9000")
        && resultField(result, QStringLiteral("success")) == QLatin1String("\"true\"")
        && resultField(result, QStringLiteral("out_trade_no")) == QLatin1Char('"') + m_handoff.orderNoValue + QLatin1Char('"');
    if (paid) {
        showResult(QStringLiteral("订单支付成功"), kAlipayPaidTag);
        return;
    }
    // The table's text for "9000" says paid: an unconfirmed result must not.
    const QString message = status == QLatin1String("9000") ? QString() : entry(m_alipayReturnCode, status);
    // Any other status takes its message from the Alipay table, falling back to kPayFailed.
    showResult(message.isEmpty() ? kPayFailed : message, 0);
}

void Order_PayController::sendPay_demo(const QString &orderNo, const QString &price)
{
    // While m_prepay holds a builder, further taps send no second request.
    if (m_prepay)
        return;
    const QString appId = setting(QStringLiteral("WX_AppId"));
    // The app id is registered with the WeChat kit before the request that uses it.
    WeChatKit::shared()->registerApp(appId);
    // The builder is parented to the page and scheduled for deletion in its own callback.
    auto *builder = new payRequsestHandler(this);
    builder->init(appId, setting(QStringLiteral("WX_MchId")));
    builder->setKey(setting(QStringLiteral("WX_ApiKey")));
    m_prepay = builder;
    // The request's orderName carries the order type text, not the order name; the service reports
    // the payment to notifyUrl on the app's server.
    const QVariantMap order{
        {QStringLiteral("orderName"), m_handoff.orderTypeValue},
        {QStringLiteral("orderPrice"), price},
        {QStringLiteral("orderNo"), orderNo},
        {QStringLiteral("notifyUrl"), AppServer::ServerBaseURL() + QStringLiteral("shop/order/payWxCorrection.html")},
    };
    // The merchant service may take up to its time-out: the page waits behind its indicator.
    showHudInView(view(), QString());
    builder->sendPay_demoByOrderDict(order, [this, builder](const std::optional<payRequsestHandler::Entries> &payRequest) {
        hideHud();
        // The log and error code are read before the builder is scheduled for deletion.
        const QString log = builder->getDebugifo();
        const qint64 lastError = builder->getLasterrCode();
        builder->deleteLater();
        // The log is prefixed with "1" for a prepay request that arrived and "2" for one that did
        // not.
        qDebug().noquote() << Format::string(payRequest ? QStringLiteral("1%@\n\n") : QStringLiteral("2%@\n\n"), log);
        if (!payRequest) {
            // The text of an answer that failed its sign check is not the merchant service's.
            const QString message = lastError == payRequsestHandler::SignMismatch ? QString() : returnMessage(log);
            NoticeHUD::showError(message.isEmpty() ? kPayError : message);
            return;
        }
        // The entries go into a map keyed by name; if a key appears twice, the later value wins.
        QMap<QString, QString> fields;
        for (const auto &[key, value] : *payRequest)
            fields.insert(key, value);
        WeChatPayRequest request;
        request.openID = fields.value(QStringLiteral("appid"));
        request.partnerId = fields.value(QStringLiteral("partnerid"));
        request.prepayId = fields.value(QStringLiteral("prepayid"));
        request.nonceStr = fields.value(QStringLiteral("noncestr"));
        // A timestamp that is not a number becomes 0.
        request.timeStamp = fields.value(QStringLiteral("timestamp")).toUInt();
        request.package = fields.value(QStringLiteral("package"));
        request.sign = fields.value(QStringLiteral("sign"));
        // The result comes back through the application delegate, to this page alone: another
        // payment page opened meanwhile does not take it. Without WeChat nothing would come.
        if (!WeChatKit::shared()->sendReq(request)) {
            (new AlertView(QStringLiteral("提示信息"), QStringLiteral("未安装微信客户端!"), QStringLiteral("确定"), {}))->show();
            return;
        }
        WechatPayReturn::shared()->setDelegate(this, request.prepayId);
    });
}

void Order_PayController::callBackCustomWechatPayDelegate(int errCode)
{
    // Code 0 means paid. Any other code looks up its decimal text in the WeChat table, so -2 looks
    // up "-2", falling back to kPayFailed.
    if (errCode == 0) {
        showResult(QStringLiteral("订单支付成功"), kWechatPaidTag);
        return;
    }
    const QString message = entry(m_wxReturnCode, Format::string(QStringLiteral("%d"), errCode));
    showResult(message.isEmpty() ? kPayFailed : message, 0);
}

void Order_PayController::showResult(const QString &message, int tag)
{
    QString text = Format::string(QStringLiteral("支付结果：%@"), message);
    // A non-zero tag marks a paid result: the order change is announced, and the alert's tag later
    // decides the way back.
    if (tag != 0) {
        OrderRecord::postChanged();
        // The sandbox wallet answers as a wallet would but moves no money: the order on the
        // server stays unpaid, and the member is told so.
        if (SandboxWallet::isEnabled())
            text += QStringLiteral("\n（沙箱钱包的模拟支付：没有真实付款，服务器上的订单仍未支付）");
    }
    auto *alert = new AlertView(QStringLiteral("提示"), text, QStringLiteral("确定"), {});
    alert->setTag(tag);
    // The handler passes the alert itself, so alertView can read its tag.
    alert->setHandler(this, [this, alert](int index) { alertView(alert, index); });
    alert->show();
}

void Order_PayController::alertView(AlertView *alertView, int clickedButtonAtIndex)
{
    Q_UNUSED(clickedButtonAtIndex)
    qDebug().noquote() << Format::string(QStringLiteral("===========alertView.tag:%ld"), alertView->tag());
    // Only paid results leave the page; after a failure, the member stays here and can try again.
    if (alertView->tag() == kAlipayPaidTag || alertView->tag() == kWechatPaidTag)
        popTwoScreens();
}

void Order_PayController::backPage()
{
    popTwoScreens();
}

void Order_PayController::popTwoScreens()
{
    // Back past the page that created the order, to the one that opened it; a page no longer
    // on a stack stays where it is.
    popToScreenBelow(2);
}
