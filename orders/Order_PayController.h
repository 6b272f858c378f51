#pragma once

#include "core/CustomWechatPayDelegate.h"
#include "orders/PaymentHandoff.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVariantMap>

class AlertView;
class payRequsestHandler;

// Pays an order that exists on the app server, with WeChat Pay (chosen at first) or Alipay.
// Alipay answers through its kit's callback, WeChat Pay through the application delegate, each
// to the page that sent the payment. The result shows in an alert; after a paid one, and on the back button, the page returns to the
// screen two places below it: the one that opened the booking or the order.
class Order_PayController : public ViewController, public CustomWechatPayDelegate {
    Q_OBJECT
public:
    static constexpr int kAlipayPaidTag = 1000;
    static constexpr int kWechatPaidTag = 1001;

    explicit Order_PayController(QObject *parent = nullptr);

    // Set by the opener before the push.
    const PaymentHandoff &handoff() const { return m_handoff; }
    void setHandoff(const PaymentHandoff &handoff) { m_handoff = handoff; }

    QLabel *orderNO() const { return m_orderNO; }
    QLabel *orderType() const { return m_orderType; }
    QLabel *orderName() const { return m_orderName; }
    QLabel *orderPrice() const { return m_orderPrice; }
    QLabel *payTypeLab() const { return m_payTypeLab; }
    QWidget *wechatView() const { return m_wechatView; }
    QPushButton *wechatButton() const { return m_wechatButton; }
    QWidget *aliView() const { return m_aliView; }
    QPushButton *aliButton() const { return m_aliButton; }
    QWidget *footView() const { return m_footView; }
    QPushButton *payButton() const { return m_payButton; }

    void wechatButtonClick();
    void alipayButtonClick();
    void payButtonClick();
    void callBackCustomWechatPayDelegate(int errCode) override;
    void alertView(AlertView *alertView, int clickedButtonAtIndex);  // alertView:clickedButtonAtIndex:
    void backPage();

    void AliPayOrder();
    void sendPay_demo(const QString &orderNo, const QString &price);  // sendPay_demo:withPrice:
    // An Alipay result dictionary ("resultStatus", "result") from the kit.
    void alipayResult(const QVariantMap &resultDic);

protected:
    void viewDidLoad() override;

private:
    void buildViews();
    // The amount as a number; 0 for text that is not one.
    double price() const;
    void showResult(const QString &message, int tag);
    void popTwoScreens();

    PaymentHandoff m_handoff;
    QVariantMap m_alipayReturnCode;
    QVariantMap m_wxReturnCode;
    // The WeChat Pay request being built; one at a time.
    QPointer<payRequsestHandler> m_prepay;

    QPointer<QLabel> m_orderNO;
    QPointer<QLabel> m_orderType;
    QPointer<QLabel> m_orderName;
    QPointer<QLabel> m_orderPrice;
    QPointer<QLabel> m_payTypeLab;
    QPointer<QWidget> m_wechatView;
    QPointer<QPushButton> m_wechatButton;
    QPointer<QWidget> m_aliView;
    QPointer<QPushButton> m_aliButton;
    QPointer<QWidget> m_footView;
    QPointer<QPushButton> m_payButton;
};
