#pragma once

#include "core/EMTextView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>

// "申请退款": the member writes why a paid order should be refunded and sends it; after the
// server took it the member lands back on the order list, two screens below.
class Order_ApplyRefundController : public ViewController {
    Q_OBJECT
public:
    explicit Order_ApplyRefundController(QObject *parent = nullptr);

    // Set by the opener before the push: the order, and the hall, teacher or product ordered.
    QString orderId() const { return m_orderId; }
    void setOrderId(const QString &orderId) { m_orderId = orderId; }
    QString applyMemberId() const { return m_applyMemberId; }
    void setApplyMemberId(const QString &id) { m_applyMemberId = id; }

    EMTextView *tv() const { return m_tv; }
    bool isSending() const { return m_sending; }

    // The right bar button: sends the reason.
    void completeMethod();
    void backPage1();

protected:
    void viewDidLoad() override;

private:
    QString m_orderId;
    QString m_applyMemberId;
    // One request per burst of taps; open again when it failed.
    bool m_sending = false;
    QPointer<EMTextView> m_tv;
};
