#include "orders/My_OrderController.h"

#include "core/AppConfig.h"
#include "core/ServerPageURL.h"
#include "orders/OrderRecord.h"
#include "orders/Order_CardDetailController.h"
#include "orders/Order_MallDetailController.h"
#include "orders/Order_TeacherDetailController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Segment index -> the order type it lists.
OrderType segmentType(int segment)
{
    switch (segment) {
    case 0:
        return OrderType::Teacher;
    case 2:
        return OrderType::Goods;
    default:
        return OrderType::CardHall;
    }
}
} // namespace

My_OrderController::My_OrderController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::Messages, parent)
{
    // An order changed on a page above: the list is read again when it shows once more.
    NotificationCenter::defaultCenter()->addObserver(this, OrderRecord::kChangedNotification, [this](const Notification &) {
        m_stale = true;
        if (isAppeared())
            reloadIfStale();
    });
}

void My_OrderController::viewWillAppear(bool animated)
{
    ServerPageController::viewWillAppear(animated);
    reloadIfStale();
}

void My_OrderController::reloadIfStale()
{
    if (!m_stale || !isViewLoaded())
        return;
    m_stale = false;
    loadPage(pageURL(m_currentPageItem), true);
}

QString My_OrderController::pageURL(int segment)
{
    return ServerPageURL::jsonForm(QStringLiteral("shop/order/index.html"),
                                   {{QStringLiteral("orderType"), OrderRecord::typeCode(segmentType(segment))},
                                    {QStringLiteral("memberId"), AppConfig::getUserInfoByKey(QStringLiteral("id"))}});
}

QWidget *My_OrderController::segmentedControlView()
{
    if (m_segmentedControlView)
        return m_segmentedControlView;
    m_segmentedControlView = new QWidget(view());
    m_segmentedControlView->setObjectName(QStringLiteral("segmentedControlView"));
    m_segmentedControlView->setFixedHeight(50);
    auto *column = new QVBoxLayout(m_segmentedControlView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 5, 10, 9);
    row->setSpacing(0);
    m_segments = new QButtonGroup(m_segmentedControlView);
    m_segments->setExclusive(true);
    for (int index = 0; index < m_buttonNames.size(); ++index) {
        auto *segment = new QPushButton(m_buttonNames.at(index), m_segmentedControlView);
        segment->setCheckable(true);
        segment->setFixedHeight(35);
        segment->setStyleSheet(QStringLiteral("QPushButton { background: #009e6f; color: white; border: 1px solid white;"
                                              " font-size: 15px; }"
                                              "QPushButton:checked { background: white; color: #009e6f; }"));
        m_segments->addButton(segment, index);
        row->addWidget(segment, 1);
    }
    m_segments->button(0)->setChecked(true);
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int index) {
        if (index != m_currentPageItem)
            reloadDataByItem(index);
    });
    column->addLayout(row);
    // The line under the segments: black at 20 %.
    auto *line = new PlainLabel(m_segmentedControlView);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 51);"));
    column->addWidget(line);
    return m_segmentedControlView;
}

void My_OrderController::viewDidLoad()
{
    m_stale = false;
    setUpPage(QStringLiteral("我的订单"), true);
    pageLayout()->insertWidget(0, segmentedControlView());
    loadPage(pageURL(0), true);
}

void My_OrderController::reloadDataByItem(int index)
{
    m_currentPageItem = index;
    qDebug().noquote() << Format::string(QStringLiteral("=====_currentPageItem:%d"), index);
    if (m_segments && m_segments->button(index))
        m_segments->button(index)->setChecked(true);
    loadPage(pageURL(index), true);
}

void My_OrderController::handleBridgeMessage(const QString &url)
{
    // The message itself reaches the log masked, through messageObject.
    // A link without a readable id still opens the page, with no order id.
    const QVariant id = WebPageBridge::messageObject(url).value(QStringLiteral("id"));
    const QString orderId = id.isNull() || id.typeId() == QMetaType::QVariantMap || id.typeId() == QMetaType::QVariantList
                                ? QString()
                                : Format::describe(id);
    OrderDetailController *detail = nullptr;
    switch (m_currentPageItem) {
    case 0:
        detail = new Order_TeacherDetailController;
        break;
    case 1:
        detail = new Order_CardDetailController;
        break;
    case 2:
        detail = new Order_MallDetailController;
        break;
    default:
        return;
    }
    detail->setOrderId(orderId);
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(detail, true);
    else
        delete detail;
}
