/*
 * Builds and runs the order detail page shared by the order kinds. viewDidLoad lays out a scroll
 * view with a head block (picture, head rows, phone and message buttons) and one block per row of
 * the Kind, plus a button strip below it, and then requests the order by m_orderId. The reply
 * becomes m_record. fill writes each row's Fill result into the label found by view name in
 * m_rowLabels, and OrderStatusChange sets the action and refund buttons from the status. The
 * action button then branches on the same status to payment, receipt confirmation or evaluation,
 * while the refund button and the picture push their own pages.
 */
#include "orders/OrderDetailController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/FormStyle.h"
#include "core/NoticeHUD.h"
#include "orders/OrderStatusCode.h"
#include "orders/Order_ApplyRefundController.h"
#include "orders/Order_EvaluationController.h"
#include "orders/Order_PayController.h"
#include "platform/foundation/Format.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/RemoteImageCache.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {
// Fixed height of the action strip. With margins of 7 above and below it leaves 36 for the
// buttons, which is their fixed height.
constexpr int kStripHeight = 50;
// Side of the square head picture, which scales its pixmap to 70 by 70.
constexpr int kImageSide = 70;
// The page's accent colour, passed to the screen set-up and used for highlighted row text. The
// strip buttons' style sheets write the same colour out themselves.
const QString kGreen = QStringLiteral("#009e6f");

// A blank row block; the minimum of 44 keeps a row that tall even when its label needs less.
QWidget *block(QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setMinimumHeight(44);
    return widget;
}

// A white strip button titled `title` and findable by its object name; when disabled its title
// turns a paler green.
QPushButton *stripButton(const QString &title, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setFixedHeight(36);
    // Title colour, corner radius 4, clipped to the rounded bounds.
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #009e6f; border: none;"
                                         " border-radius: 4px; font-size: 16px; }"
                                         "QPushButton:disabled { color: #8fcfbb; }"));
    return button;
}
} // namespace

// The Kind is copied in here and fixes the layout that viewDidLoad builds.
OrderDetailController::OrderDetailController(const Kind &kind, QObject *parent)
    : ViewController(parent)
    , m_kind(kind)
{
}

// The order of steps matters: buildViews creates the scroll view's body before colorCaptions walks
// it, and the request goes out only after every label exists, so fill has labels to write into.
void OrderDetailController::viewDidLoad()
{
    setTitle(QStringLiteral("订单详情"));
    FormStyle::setUpScreen(this, kGreen, [this] { backPage(); });
    buildViews();

    FormStyle::colorCaptions(m_scrollView->widget(), AppConfig::colorWithHexString(QStringLiteral("#454545")));
    getOrderData();
}

void OrderDetailController::buildViews()
{
    m_scrollView = FormStyle::makeScrollView(view());
    auto *body = new QWidget;
    FormStyle::setBackground(body, Qt::white);
    auto *blocks = new QVBoxLayout(body);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(0);

    QWidget *head = block(body);
    m_headImage = new PlainLabel(head);
    m_headImage->setObjectName(QStringLiteral("headImage"));
    m_headImage->setFixedSize(kImageSide, kImageSide);
    m_headImage->setScaledContents(true);
    m_headImage->setCursor(Qt::PointingHandCursor);
    // Clicks on the picture arrive through eventFilter, which turns a left-button release into
    // headImageClick.
    m_headImage->installEventFilter(this);
    auto *names = new QVBoxLayout;
    names->addStretch();
    for (const Row &row : m_kind.headRows) {
        QLabel *label = addRowLabel(row, head);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        names->addWidget(label);
    }
    names->addStretch();
    // The first head row is treated as the name and gets a 17-pixel bold font. With no head rows
    // there is nothing to enlarge.
    if (QLabel *name = m_kind.headRows.isEmpty() ? nullptr : m_rowLabels.value(m_kind.headRows.first().view)) {
        QFont nameFont = name->font();
        nameFont.setPixelSize(17);
        nameFont.setBold(true);
        name->setFont(nameFont);
    }
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(15, 10, 15, 10);
    headRow->setSpacing(10);
    headRow->addWidget(m_headImage);
    headRow->addLayout(names, 1);
    const QString linkButton = QStringLiteral("QPushButton { color: #009e6f; border: 1px solid #009e6f;"
                                              " border-radius: 4px; padding: 4px 10px; }");
    m_phoneButton = new QPushButton(QStringLiteral("电话"), head);
    m_phoneButton->setObjectName(QStringLiteral("phoneButton"));
    m_phoneButton->setStyleSheet(linkButton);
    // Each kind decides which contact buttons show; hidden ones still sit in the layout.
    m_phoneButton->setVisible(m_kind.hasPhone);
    m_messageButton = new QPushButton(QStringLiteral("短信"), head);
    m_messageButton->setObjectName(QStringLiteral("messageButton"));
    m_messageButton->setStyleSheet(linkButton);
    m_messageButton->setVisible(m_kind.hasMessage);
    auto *contact = new QVBoxLayout;
    contact->addStretch();
    contact->addWidget(m_phoneButton);
    contact->addWidget(m_messageButton);
    contact->addStretch();
    headRow->addLayout(contact);
    blocks->addWidget(head);

    // Each row gets a separator line before its block, so the first row is also set apart from the
    // head.
    for (const Row &row : m_kind.rows) {
        blocks->addWidget(FormStyle::makeLine(body));
        QWidget *part = block(body);
        QLabel *value = addRowLabel(row, part);
        auto *line = new QHBoxLayout(part);
        line->setContentsMargins(15, 0, 15, 0);
        // A value that names itself ("收货人：张三") stands alone at the left.
        if (!row.caption.isEmpty()) {
            // With a caption, the caption sits at the left and the value is aligned right beside
            // it.
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(new PlainLabel(row.caption, part));
        }
        line->addWidget(value, 1);
        blocks->addWidget(part);
        // Overwritten on every row, so it ends up as the last row's block, the page's foot.
        m_footView = part;
    }
    m_footView->setObjectName(QStringLiteral("footView"));
    blocks->addStretch();
    m_scrollView->setWidget(body);

    // The strip under the scroll view: refund and the action on the green background.
    m_buttonStrip = new QWidget(view());
    m_buttonStrip->setObjectName(QStringLiteral("buttonStrip"));
    m_buttonStrip->setFixedHeight(kStripHeight);
    m_refundButton = stripButton(QStringLiteral("申请退款"), QStringLiteral("refundButton"), m_buttonStrip);
    m_submitButton = stripButton(QStringLiteral("付款"), QStringLiteral("submitButton"), m_buttonStrip);
    auto *bar = new QHBoxLayout(m_buttonStrip);
    bar->setContentsMargins(15, 7, 15, 7);
    bar->setSpacing(15);
    bar->addWidget(m_refundButton);
    bar->addWidget(m_submitButton);

    auto *page = new QVBoxLayout(view());
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_scrollView, 1);
    page->addWidget(m_buttonStrip);

    // Nothing to act on until the order is in.
    m_submitButton->setEnabled(false);
    m_refundButton->setEnabled(false);

    connect(m_phoneButton, &QPushButton::clicked, this, &OrderDetailController::phoneButtonClick);
    connect(m_messageButton, &QPushButton::clicked, this, &OrderDetailController::messageButtonClick);
    connect(m_submitButton, &QPushButton::clicked, this, &OrderDetailController::submitButtonClick);
    connect(m_refundButton, &QPushButton::clicked, this, &OrderDetailController::refundButtonClick);
}

// Registers the label under the row's view name. A second row with the same view name replaces the
// first in m_rowLabels, so only the later label is filled.
QLabel *OrderDetailController::addRowLabel(const Row &row, QWidget *parent)
{
    auto *label = new PlainLabel(parent);
    label->setObjectName(row.view);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_rowLabels.insert(row.view, label);
    return label;
}

// The lambda captures key and format by value, so the Fill stays usable after this call returns.
OrderDetailController::Fill OrderDetailController::field(const QString &key, const QString &format)
{
    return [key, format](const OrderRecord &record) { return Format::string(format, record.text(key)); };
}

OrderDetailController::Fill OrderDetailController::statusText()
{
    return [](const OrderRecord &record) { return OrderStatusCode::displayText(record.text(QStringLiteral("status"))); };
}

OrderDetailController::Row OrderDetailController::statusRow(const QString &caption, const QString &view)
{
    // Highlighted and following the status: fill colours it green, and OrderStatusChange rewrites
    // its text after a local status change.
    return Row{caption, view, statusText(), true, true};
}

bool OrderDetailController::eventFilter(QObject *watched, QEvent *event)
{
    // A label being destroyed is no label any more: it is not compared then.
    auto *label = qobject_cast<QLabel *>(watched);
    // Only a left-button release on the picture is consumed (returns true, so it goes no further);
    // every other event goes to the base filter.
    if (label && label == m_headImage && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        headImageClick();
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

void OrderDetailController::getOrderData()
{
    ServerRequest request;
    request.path = QStringLiteral("shop/order/orderDetail.ajax");
    // Both the order id and the kind's type code ("0", "1" or "2") are sent.
    request.parameters = QVariantMap{
        {QStringLiteral("id"), m_orderId},
        {QStringLiteral("type"), OrderRecord::typeCode(m_kind.type)},
    };
    AppServer::send(this, request, [this](const ServerReply &reply) {
        const QVariant data = reply.dataObject();
        // A "data" that is no object is no order: the page stays as it was.
        if (data.typeId() != QMetaType::QVariantMap)
            return;
        // The record is stored even before the view loads, so the actions can work from it; the
        // labels are filled only once they exist.
        m_record = OrderRecord(data.toMap());
        if (!isViewLoaded())
            return;
        fill();
        // Called with the record's own status, so `changed` is false and the status rows keep the
        // text fill just wrote; only the buttons are set.
        OrderStatusChange(m_record.status());
    });
}

void OrderDetailController::fill()
{
    showImage();
    // Head rows first, then body rows. A row without a fill keeps whatever text it already had.
    for (const QList<Row> &rows : {m_kind.headRows, m_kind.rows}) {
        for (const Row &row : rows) {
            QLabel *label = m_rowLabels.value(row.view);
            if (label && row.fill)
                label->setText(row.fill(m_record));
            if (label && row.highlighted)
                FormStyle::setTextColor(label, AppConfig::colorWithHexString(kGreen));
        }
    }
}

void OrderDetailController::showImage()
{
    const QString head = m_record.text(QStringLiteral("head"));
    if (!m_kind.imageFromAppCache) {
        // An empty head passes an empty URL, with the default picture as the placeholder.
        RemoteImageCache::shared()->setImageWithURL(m_headImage, head.isEmpty() ? QUrl() : AppServer::urlForPath(head),
                                                    ImageLibrary::named(QStringLiteral("defaultImage")));
        return;
    }
    // From the app's image cache at once, else downloaded (and kept there) off the UI thread.
    if (head.isEmpty())
        return;
    // Built by appending the head to the server base URL, whereas the other path goes through
    // urlForPath.
    const QString url = AppServer::ServerBaseURL() + head;
    // Captures the picture label by QPointer, so a download that finishes after the label is gone
    // sets nothing; a null image is ignored.
    const auto show = [image = m_headImage](const QImage &picture) {
        if (image && !picture.isNull())
            image->setPixmap(QPixmap::fromImage(picture));
    };
    const QImage cached = AppConfig::getImageExsit(url);
    if (cached.isNull())
        AppConfig::getImageByURL(url, this, show);
    else
        show(cached);
}

void OrderDetailController::OrderStatusChange(int status)
{
    // Compared before writing. For example, a move from 1 to 3 after confirmation counts as a
    // change, but the first call after loading does not.
    const bool changed = m_record.status() != status;
    m_record.setStatus(status);
    // Until the view is built only the record takes the status.
    if (!m_submitButton)
        return;
    // A status the page moved to itself (receipt confirmed) replaces the loaded text.
    if (changed) {
        for (const Row &row : m_kind.rows) {
            if (QLabel *label = row.followsStatus ? m_rowLabels.value(row.view) : nullptr)
                label->setText(OrderStatusCode::displayText(Format::string(QStringLiteral("%d"), status)));
        }
    }
    const QString action = OrderStatusCode::actionTitle(status);
    // No action, meaning any status other than 0, 1 or 3: both buttons are hidden and the strip
    // shrinks to zero height over 200 ms.
    if (action.isEmpty()) {
        m_submitButton->hide();
        m_refundButton->hide();
        // The scroll view takes over the freed strip.
        if (m_buttonStrip->maximumHeight() > 0) {
            auto *grow = new QPropertyAnimation(m_buttonStrip, "maximumHeight", m_buttonStrip);
            grow->setDuration(200);
            grow->setStartValue(m_buttonStrip->height());
            grow->setEndValue(0);
            // The minimum height is dropped first because the fixed height of 50 would otherwise
            // hold the strip open.
            m_buttonStrip->setMinimumHeight(0);
            grow->start(QAbstractAnimation::DeleteWhenStopped);
        }
    } else {
        m_submitButton->setText(action);
        // Stays disabled while a receipt confirmation is in flight, so a status change during the
        // request does not re-enable it.
        m_submitButton->setEnabled(!m_confirming);
        // Enabled here but hidden below for status 0, the only action status that offers no
        // refund.
        m_refundButton->setEnabled(true);
        if (!OrderStatusCode::offersRefund(status))
            m_refundButton->hide();
    }
    // Runs on every call, including the one right after loading.
    statusApplied(status);
}

void OrderDetailController::push(ViewController *screen)
{
    // The screen is handed to the navigation controller; if there is none, it is deleted rather
    // than left without an owner.
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(screen, true);
    else
        delete screen;
}

void OrderDetailController::submitButtonClick()
{
    // Does nothing before the record arrives. After that the branch follows the current status, so
    // after a local confirmation the same button opens the evaluation page.
    if (!m_record.isLoaded())
        return;
    switch (m_record.status()) {
    case OrderStatusCode::WaitingForPayment: {
        auto *pay = new Order_PayController;
        // The payment hand-off carries the order id, the kind's payment subject, this page's
        // payment name and the total price, all as text.
        pay->setHandoff({m_record.text(QStringLiteral("id")), m_kind.orderTypeValue, paymentName(),
                         m_record.text(QStringLiteral("totalPrice"))});
        push(pay);
        return;
    }
    case OrderStatusCode::Paid:
        confirmReceipt();
        return;
    case OrderStatusCode::ReceiptConfirmed: {
        auto *evaluation = new Order_EvaluationController;
        evaluation->setOrderType(OrderRecord::typeCode(m_kind.type));
        evaluation->setOrderId(m_record.text(QStringLiteral("id")));
        // The id of the ordered hall, teacher or product, read from the record under the kind's
        // subjectKey.
        evaluation->setMainId(m_record.text(m_kind.subjectKey));
        push(evaluation);
        return;
    }
    default:
        return;
    }
}

void OrderDetailController::confirmReceipt()
{
    // One confirmation per burst of taps: locked while it is out, open again if it failed.
    if (m_confirming)
        return;
    // The flag and the disabled button stay in place until either the success handler or the
    // failure handler runs unlock.
    m_confirming = true;
    m_submitButton->setEnabled(false);
    ServerRequest request;
    request.path = QStringLiteral("shop/order/orderSh.ajax");
    request.parameters = QVariantMap{{QStringLiteral("orderId"), m_orderId}};
    const auto unlock = [this] {
        m_confirming = false;
        if (m_submitButton)
            m_submitButton->setEnabled(true);
    };
    AppServer::send(
        this, request,
        [this, unlock](const ServerReply &) {
            // unlock runs first so that OrderStatusChange sees m_confirming as false; with status
            // 3 it then enables the button, now titled for evaluation.
            unlock();
            NoticeHUD::showSuccess(QStringLiteral("确认收货成功"));
            OrderStatusChange(OrderStatusCode::ReceiptConfirmed);
            // Tells the order list to reload when the member returns to it.
            OrderRecord::postChanged();
        },
        unlock);
}

void OrderDetailController::refundButtonClick()
{
    if (!m_record.isLoaded())
        return;
    auto *refund = new Order_ApplyRefundController;
    // Uses the id the opener set, not the record's id field.
    refund->setOrderId(m_orderId);
    refund->setApplyMemberId(m_record.text(m_kind.subjectKey));
    push(refund);
}

void OrderDetailController::headImageClick()
{
    if (!m_record.isLoaded())
        return;
    // subjectPage may return null, in which case nothing is pushed.
    if (ViewController *page = subjectPage())
        push(page);
}

void OrderDetailController::phoneButtonClick()
{
    // Only the digits go into the URL: the record cannot add dialling codes or URL parts.
    const QString number = UrlOpener::dialableNumber(m_record.text(QStringLiteral("mobile")));
    // A mobile number with no digits leaves nothing to dial.
    if (number.isEmpty())
        return;
    UrlOpener::shared()->openURL(UrlOpener::dialURL(number));
}

void OrderDetailController::backPage()
{
    // Goes back one screen, to whatever pushed this page.
    popToScreenBelow(1);
}
