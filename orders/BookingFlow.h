#pragma once

#include "core/ServerReply.h"
#include "core/ServerRequest.h"

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>

class ViewController;

// The booking road the hall, teacher and goods pages share: the order is created on the app
// server ("下单成功"), then paid on the payment page when it costs something, or the page
// returns to the one that opened it when it is free. One order per booking: the submit button
// is locked while the request is out and stays locked once the server made the order.
class BookingFlow : public QObject {
    Q_OBJECT
public:
    // What the creation answer says: the new order's number (none ends the flow after
    // "下单成功") and a text shown before the payment page opens (may be empty).
    struct Order {
        QString orderNo;
        QString prompt;
    };
    struct Booking {
        ServerRequest request;
        std::function<Order(const ServerReply &reply)> readOrder;
        // Yuan; judged as the payment page shows it, so one that reads "0.00" is free.
        double amount = 0;
        QString orderTypeValue;
        QString orderNameValue;
    };

    // Lives as a child of `page`, which it pops or pushes payment over.
    explicit BookingFlow(ViewController *page);

    void setSubmitButton(QPushButton *button);
    bool isOrdering() const { return m_ordering; }
    void submit(const Booking &booking);

    // Whole fen in double precision: `unitPrice` yuan (number or text; 0 when it reads as none)
    // times `count`.
    static double amountOf(const QVariant &unitPrice, qint64 count = 1);

private:
    void ordered(const Booking &booking, const ServerReply &reply);
    void setOrdering(bool ordering);

    ViewController *m_page;
    QPointer<QPushButton> m_submitButton;
    bool m_ordering = false;
};
