#pragma once

#include <QString>
#include <QVariant>

// What an order's status lets the member do: pay at 0, confirm receipt at 1, evaluate at 3,
// with the refund request while paid (1 and 3). Every other value offers nothing.
class OrderStatusCode {
public:
    OrderStatusCode() = delete;

    enum : int { WaitingForPayment = 0, Paid = 1, ReceiptConfirmed = 3 };

    // The integer value of a status sent as a number or as text (leading digits, as "12a" -> 12);
    // 0 for anything else.
    static int fromValue(const QVariant &status);
    // The action button's title; empty when the status offers no action.
    static QString actionTitle(int status);
    static bool hasAction(int status) { return !actionTitle(status).isEmpty(); }
    static bool offersRefund(int status) { return status == Paid || status == ReceiptConfirmed; }
    // The member's text for a status key from the shipped "OrderStatus" table; "" without an entry.
    static QString displayText(const QString &key);
};
