#include "orders/BookingFlow.h"

#include "core/AppServer.h"
#include "core/NoticeHUD.h"
#include "orders/Order_PayController.h"
#include "platform/foundation/Format.h"
#include "platform/ui/NavigationController.h"

#include <cmath>

BookingFlow::BookingFlow(ViewController *page)
    : QObject(page)
    , m_page(page)
{
}

void BookingFlow::setSubmitButton(QPushButton *button)
{
    m_submitButton = button;
    if (m_submitButton)
        m_submitButton->setEnabled(!m_ordering);
}

void BookingFlow::setOrdering(bool ordering)
{
    m_ordering = ordering;
    if (m_submitButton)
        m_submitButton->setEnabled(!ordering);
}

double BookingFlow::amountOf(const QVariant &unitPrice, qint64 count)
{
    bool ok = false;
    const double yuan = unitPrice.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(yuan))
        return 0.0;
    // Counted in fen, so 9.9 × 3 is 2970 fen and not a hair below it.
    const double fen = std::round(yuan * 100.0) * double(count);
    return std::isfinite(fen) ? fen / 100.0 : 0.0;
}

void BookingFlow::submit(const Booking &booking)
{
    if (m_ordering)
        return;
    setOrdering(true);
    AppServer::send(
        m_page, booking.request, [this, booking](const ServerReply &reply) { ordered(booking, reply); },
        // Nothing was ordered: the member may try again.
        [this] { setOrdering(false); });
}

void BookingFlow::ordered(const Booking &booking, const ServerReply &reply)
{
    NoticeHUD::showSuccess(QStringLiteral("下单成功"));
    const Order order = booking.readOrder ? booking.readOrder(reply) : Order{};
    if (order.orderNo.isEmpty())
        return;
    const QString price = Format::string(QStringLiteral("%0.2f"), booking.amount);
    if (!(price.toDouble() > 0)) {
        // Closes the booking page, not whatever was pushed over it meanwhile.
        m_page->popToScreenBelow(1);
        return;
    }
    if (!order.prompt.isEmpty())
        NoticeHUD::showPrompt(order.prompt);
    NavigationController *navigation = m_page->navigationController();
    if (!navigation)
        return;
    auto *pay = new Order_PayController;
    pay->setHandoff({order.orderNo, booking.orderTypeValue, booking.orderNameValue, price});
    navigation->pushViewController(pay, true);
}
