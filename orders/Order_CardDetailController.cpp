/*
 * Configures the shared order detail page for card-hall orders. cardKind describes the hall's
 * header rows and the order's detail rows, each naming a row and the record key it shows, with an
 * optional format such as a yuan sign before prices; the base class loads the order and shows
 * these rows. This class adds only the text that names a payment for the order and the page opened
 * for the hall itself, both read from the loaded record.
 */
#include "orders/Order_CardDetailController.h"

#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "platform/foundation/Format.h"

namespace {
// Passed in order: the order type, its type text, the record key holding the hall's id, the header
// rows, the detail rows and three flags for OrderDetailController.
OrderDetailController::Kind cardKind()
{
    using Row = OrderDetailController::Row;
    using Page = OrderDetailController;
    return {OrderType::CardHall,
            QStringLiteral("牌馆订单"),
            QStringLiteral("brandId"),
            {
                Row{{}, QStringLiteral("headName"), Page::field(QStringLiteral("name"))},
                Row{{}, QStringLiteral("addr"), Page::field(QStringLiteral("address"))},
            },
            {
                Row{QStringLiteral("订单编号"), QStringLiteral("orderNo"), Page::field(QStringLiteral("id"))},
                Page::statusRow(QStringLiteral("订单状态"), QStringLiteral("orderStatu")),
                Row{QStringLiteral("订单总价"), QStringLiteral("orderTotalPrice"), Page::field(QStringLiteral("totalPrice"), QStringLiteral("¥%@")), true},
                Row{QStringLiteral("服务套餐"), QStringLiteral("servicepackage"), Page::field(QStringLiteral("mealName"))},
                Row{QStringLiteral("套餐价格"), QStringLiteral("packagePrice"), Page::field(QStringLiteral("mealPrice"), QStringLiteral("¥%@"))},
                Row{QStringLiteral("套餐数量"), QStringLiteral("packageCount"), Page::field(QStringLiteral("mealNum"))},
                Row{QStringLiteral("下单时间"), QStringLiteral("orderTime"), Page::field(QStringLiteral("addTime"))},
                Row{QStringLiteral("备注"), QStringLiteral("note"), Page::field(QStringLiteral("remark"))},
                Row{QStringLiteral("消费码"), QStringLiteral("consumerCode"), Page::field(QStringLiteral("memberNo"))},
            },
            true,
            false,
            false};
}
} // namespace

Order_CardDetailController::Order_CardDetailController(QObject *parent)
    : OrderDetailController(cardKind(), parent)
{
}

// Joins the hall's name and the booked package's mealName from the loaded record into the
// payment's name.
QString Order_CardDetailController::paymentName() const
{
    return Format::string(QStringLiteral("预约牌馆%@，%@"), record().text(QStringLiteral("name")),
                          record().text(QStringLiteral("mealName")));
}

// Opens the hall's own page from three values of the order record: brandId, name and mobile.
ViewController *Order_CardDetailController::subjectPage() const
{
    return ScreenDirectory::make(Screen::HallPage{record().text(QStringLiteral("brandId")),
                                                  record().text(QStringLiteral("name")),
                                                  record().text(QStringLiteral("mobile"))});
}
