/*
 * Describes the teacher-booking variant of the generic order detail page. teacherKind declares the
 * order type, the name, the id key, three header rows and six body rows, each reading a field of
 * the loaded record or a fixed text. This class supplies the payment name, the teacher page that
 * the subject opens, the message button, and a hook on status changes that swaps the address
 * notice for the real address.
 */
#include "orders/Order_TeacherDetailController.h"

#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "orders/OrderStatusCode.h"
#include "orders/TeacherMessage.h"
#include "platform/foundation/Format.h"

#include <cmath>

namespace {
const QString kAddressAfterPayment = QStringLiteral("付款后查看名师地址");

// The price of one lesson: the number value of "totalPrice", 0 when it has none.
QString lessonPrice(const OrderRecord &record)
{
    bool ok = false;
    const double price = record.text(QStringLiteral("totalPrice")).trimmed().toDouble(&ok);
    return Format::string(QStringLiteral("¥%0.2f/次"), ok && std::isfinite(price) ? price : 0.0);
}

OrderDetailController::Kind teacherKind()
{
    using Row = OrderDetailController::Row;
    using Page = OrderDetailController;
    // Builds a row reader that ignores the record and always returns the given text.
    const auto fixed = [](const QString &text) { return [text](const OrderRecord &) { return text; }; };
    return {OrderType::Teacher,
            QStringLiteral("名师订单"),
            QStringLiteral("teacherId"),
            {
                Row{{}, QStringLiteral("headName"), Page::field(QStringLiteral("name"))},
                Row{{}, QStringLiteral("showProject"), Page::field(QStringLiteral("pp"))},
                Row{{}, QStringLiteral("showStandard"), lessonPrice, true},
            },
            {
                Row{QStringLiteral("名师地址"), QStringLiteral("addr"), fixed(kAddressAfterPayment)},
                Row{QStringLiteral("服务时间"), QStringLiteral("serviceTime"), fixed(QStringLiteral("付款后请提前致电老师预约"))},
                Row{QStringLiteral("备注"), QStringLiteral("desc"), Page::field(QStringLiteral("remark"))},
                Page::statusRow(QStringLiteral("订单状态"), QStringLiteral("orderStatus")),
                Row{QStringLiteral("订单编号"), QStringLiteral("orderNo"), Page::field(QStringLiteral("id"))},
                Row{QStringLiteral("下单时间"), QStringLiteral("orderTime"), Page::field(QStringLiteral("addTime"))},
            },
            true,
            true,
            false};
}
} // namespace

Order_TeacherDetailController::Order_TeacherDetailController(QObject *parent)
    : OrderDetailController(teacherKind(), parent)
{
}

QString Order_TeacherDetailController::paymentName() const
{
    return Format::string(QStringLiteral("预约名师%@"), record().text(QStringLiteral("name")));
}

ViewController *Order_TeacherDetailController::subjectPage() const
{
    return ScreenDirectory::make(
        Screen::TeacherPage{record().text(QStringLiteral("teacherId")), record().text(QStringLiteral("name"))});
}

// Below Paid the address row keeps the notice it got from teacherKind. From Paid upward it shows
// the record's "address" field.
void Order_TeacherDetailController::statusApplied(int status)
{
    // Paid (or past it): the teacher's address is the member's to see.
    if (status >= OrderStatusCode::Paid) {
        if (QLabel *address = rowLabel(QStringLiteral("addr")))
            address->setText(record().text(QStringLiteral("address")));
    }
}

void Order_TeacherDetailController::messageButtonClick()
{
    // Before the record has loaded there is no number to write to, so the tap does nothing.
    if (record().isLoaded())
        TeacherMessage::compose(this, record().text(QStringLiteral("mobile")));
}
