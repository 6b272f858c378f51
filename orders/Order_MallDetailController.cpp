/*
 * Sets up the shared order detail page for goods orders. mallKind builds the Kind that the base
 * constructor takes: the goods order type, the "商城订单" text, the record key "productId", and two
 * lists of rows. Each Row pairs an optional caption and an object name with a field of the loaded
 * record and, where given, a format whose %@ takes the field's text.
 */
#include "orders/Order_MallDetailController.h"

#include "platform/foundation/Format.h"

namespace {
OrderDetailController::Kind mallKind()
{
    using Row = OrderDetailController::Row;
    using Page = OrderDetailController;
    return {OrderType::Goods,
            QStringLiteral("商城订单"),
            QStringLiteral("productId"),
            {
                Row{{}, QStringLiteral("orderName"), Page::field(QStringLiteral("name"), QStringLiteral("商品名称：%@"))},
                Row{{}, QStringLiteral("price"), Page::field(QStringLiteral("price"), QStringLiteral("价格：¥%@"))},
            },
            {
                Row{{}, QStringLiteral("addrName"), Page::field(QStringLiteral("receiveName"), QStringLiteral("收货人：%@"))},
                Row{QStringLiteral("联系电话"), QStringLiteral("addrPhone"), Page::field(QStringLiteral("receiveTel"))},
                Row{QStringLiteral("收货地址"), QStringLiteral("addrAddr"), Page::field(QStringLiteral("address"))},
                Row{QStringLiteral("订单编号"), QStringLiteral("orderNo"), Page::field(QStringLiteral("id"))},
                Page::statusRow(QStringLiteral("订单状态"), QStringLiteral("orderStatu")),
                Row{QStringLiteral("订单总价"), QStringLiteral("orderPrice"), Page::field(QStringLiteral("totalPrice"), QStringLiteral("¥%@")), true},
                Row{QStringLiteral("下单时间"), QStringLiteral("addTime"), Page::field(QStringLiteral("addTime"))},
                Row{QStringLiteral("备注"), QStringLiteral("note"), Page::field(QStringLiteral("remark"))},
            },
            false,
            false,
            true};
}
} // namespace

// The kind is built before the base constructor runs, so the rows are fixed when the page is
// created.
Order_MallDetailController::Order_MallDetailController(QObject *parent)
    : OrderDetailController(mallKind(), parent)
{
}

QString Order_MallDetailController::paymentName() const
{
    // Uses the same "购买商品" wording that Order_MallController gives orderNameValue when it creates
    // a goods order, with the record's "name" field.
    return Format::string(QStringLiteral("购买商品%@"), record().text(QStringLiteral("name")));
}
