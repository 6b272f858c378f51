/*
 * Builds and drives the booking page for one card hall. viewDidLoad builds the widgets, resets the
 * hour count to 1 and asks the server for the hall's record by m_cardId; showCardInfo fills the
 * labels once a non-empty record arrives. The plus and minus buttons change m_count, and showCount
 * redraws the count, the total from amount() and the minus button's state. Submitting builds a
 * Booking from the record, the current amount and the remark, and hands it to the BookingFlow made
 * in the constructor, which viewDidLoad gave the submit button. m_cardId and m_servicePackageValue
 * must be set before the page loads, because the fetch and the order both read them.
 */
#include "orders/Order_CardController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/FormStyle.h"
#include "core/NoticeHUD.h"
#include "orders/BookingFlow.h"
#include "platform/foundation/Format.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/PlainLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <climits>

namespace {
// The remark field's placeholder, set on m_desc in viewDidLoad.
const QString kRemarkPlaceholder = QStringLiteral("请填写备注");
// Side of the square hall picture; showCardInfo crops the downloaded picture to the label's size,
// which this fixes.
constexpr int kCardImageSide = 80;

// A value of the record as text; missing and null values are the empty text.
QString text(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.isNull() ? QString() : Format::describe(value);
}

// Every block of the page is one of these: a plain widget at least 44 high, so the short rows
// share one height while the hall and remark blocks grow with their content.
QWidget *block(QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setMinimumHeight(44);
    return widget;
}

// A row filling its block with 15-point side margins and none above or below; the hall, hours and
// foot rows then change the margins or spacing they need.
QHBoxLayout *row(QWidget *block)
{
    auto *layout = new QHBoxLayout(block);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->setSpacing(10);
    return layout;
}

// The minus and plus buttons of the hours row; the disabled style greys the minus button while the
// count is 1.
QPushButton *countButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    // The glyph sits inset 15 points on every side, so the whole square answers a tap.
    button->setFixedSize(14 + 2 * 15, 14 + 2 * 15);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #009e6f; border: none; font-size: 20px; }"
                                         "QPushButton:disabled { color: #b5b5b5; }"));
    return button;
}
} // namespace

// m_booking is a child of the controller, so Qt deletes it with the page; no widget exists until
// viewDidLoad.
Order_CardController::Order_CardController(QObject *parent)
    : ViewController(parent)
    , m_booking(new BookingFlow(this))
{
}

// buildViews must run first because every later step uses its widgets, and the fetch comes last so
// the labels exist whenever its reply is handled.
void Order_CardController::viewDidLoad()
{
    setTitle(QStringLiteral("订单确认"));
    FormStyle::setUpScreen(this, QStringLiteral("#009e6f"), [this] { backPage(); });

    buildViews();

    // Runs after buildViews so that the captions it colours are already in the body.
    FormStyle::colorCaptions(m_scrollView->widget(), AppConfig::colorWithHexString(QStringLiteral("#454545")));

    m_desc->setPlaceholder(kRemarkPlaceholder);
    m_submitButton->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #009e6f; border: none;"
                                                 " border-radius: 4px; font-size: 16px; }"
                                                 "QPushButton:disabled { color: #8fcfbb; }"));
    FormStyle::setBackground(m_scrollView->widget(), Qt::white);

    // The count starts at 1 each time the view loads; the minus button starts disabled because
    // showCount would only enable it above 1.
    m_count = 1;
    m_packageCount->setText(QStringLiteral("1"));
    m_countReduct->setEnabled(false);
    // From here the flow holds the button; submitButtonClick asks m_booking->isOrdering() so a
    // second tap cannot start another order while one is in progress.
    m_booking->setSubmitButton(m_submitButton);
    getCardData();
}

// Builds the body as a column of five blocks (hall, service, hours, remark, total) inside the
// scroll view, lays the submit button out under it and connects the four buttons.
void Order_CardController::buildViews()
{
    m_scrollView = FormStyle::makeScrollView(view());
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("bookingBody"));
    // A tap on the page outside the fields takes the focus: editing ends.
    body->setFocusPolicy(Qt::ClickFocus);
    auto *blocks = new QVBoxLayout(body);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(0);

    // Hall block: the picture on the left, name and address stacked and vertically centred by the
    // two stretches, and the call button on the right.
    QWidget *hall = block(body);
    m_headImage = new PlainLabel(hall);
    m_headImage->setObjectName(QStringLiteral("headImage"));
    m_headImage->setFixedSize(kCardImageSide, kCardImageSide);
    m_headImage->setStyleSheet(QStringLiteral("background: #ececec;"));
    m_headName = new PlainLabel(hall);
    m_headName->setObjectName(QStringLiteral("headName"));
    QFont nameFont = m_headName->font();
    nameFont.setPixelSize(17);
    nameFont.setBold(true);
    m_headName->setFont(nameFont);
    m_headAddr = new PlainLabel(hall);
    m_headAddr->setObjectName(QStringLiteral("headAddr"));
    m_headAddr->setWordWrap(true);
    m_callPhone = new QPushButton(QStringLiteral("电话"), hall);
    m_callPhone->setObjectName(QStringLiteral("callPhone"));
    m_callPhone->setStyleSheet(QStringLiteral("QPushButton { color: #009e6f; border: 1px solid #009e6f;"
                                              " border-radius: 4px; padding: 4px 10px; }"));
    auto *names = new QVBoxLayout;
    names->addStretch();
    names->addWidget(m_headName);
    names->addWidget(m_headAddr);
    names->addStretch();
    QHBoxLayout *hallRow = row(hall);
    // Taller margins than row() gives, since the picture is 80 high while the block's minimum is
    // only 44.
    hallRow->setContentsMargins(15, 10, 15, 10);
    hallRow->addWidget(m_headImage);
    // Stretch factor 1 lets the names column take all spare width, which is where a long address
    // wraps.
    hallRow->addLayout(names, 1);
    hallRow->addWidget(m_callPhone);

    QWidget *service = block(body);
    m_servicePackage = new PlainLabel(service);
    m_servicePackage->setObjectName(QStringLiteral("servicePackage"));
    m_packagePrice = new PlainLabel(service);
    m_packagePrice->setObjectName(QStringLiteral("packagePrice"));
    QHBoxLayout *serviceRow = row(service);
    serviceRow->addWidget(new PlainLabel(QStringLiteral("服务"), service));
    serviceRow->addWidget(m_servicePackage, 1);
    serviceRow->addWidget(m_packagePrice);

    QWidget *hours = block(body);
    m_countReduct = countButton(QStringLiteral("−"), hours);
    m_countReduct->setObjectName(QStringLiteral("countReduct"));
    m_countAdd = countButton(QStringLiteral("+"), hours);
    m_countAdd->setObjectName(QStringLiteral("countAdd"));
    m_packageCount = new PlainLabel(hours);
    m_packageCount->setObjectName(QStringLiteral("packageCount"));
    m_packageCount->setAlignment(Qt::AlignCenter);
    m_packageCount->setMinimumWidth(40);
    QHBoxLayout *hoursRow = row(hours);
    // No spacing, so the two 44-point buttons and the 40-wide count sit tight together; the
    // caption's stretch of 1 pushes them to the right edge.
    hoursRow->setSpacing(0);
    hoursRow->addWidget(new PlainLabel(QStringLiteral("时长（小时）"), hours), 1);
    hoursRow->addWidget(m_countReduct);
    hoursRow->addWidget(m_packageCount);
    hoursRow->addWidget(m_countAdd);

    QWidget *remark = block(body);
    m_desc = new EMTextView(remark);
    m_desc->setObjectName(QStringLiteral("desc"));
    m_desc->setFixedHeight(90);
    m_desc->setFrameShape(QFrame::NoFrame);
    QPalette field = m_desc->palette();
    field.setColor(QPalette::Base, QColor(0xf7, 0xf7, 0xf7));
    m_desc->setPalette(field);
    auto *remarkColumn = new QVBoxLayout(remark);
    remarkColumn->setContentsMargins(15, 10, 15, 10);
    remarkColumn->addWidget(new PlainLabel(QStringLiteral("备注"), remark));
    remarkColumn->addWidget(m_desc);

    // The foot block shows the total; the stretch before its caption pushes caption and amount to
    // the right.
    m_footView = block(body);
    m_footView->setObjectName(QStringLiteral("footView"));
    m_totalPrice = new PlainLabel(m_footView);
    m_totalPrice->setObjectName(QStringLiteral("totalPrice"));
    QHBoxLayout *footRow = row(m_footView);
    footRow->setSpacing(2);
    footRow->addStretch();
    footRow->addWidget(new PlainLabel(QStringLiteral("合计：¥"), m_footView));
    footRow->addWidget(m_totalPrice);

    // m_footView.data() gives the raw pointer out of the QPointer for the list.
    FormStyle::stackWithLines(blocks, body, {hall, service, hours, remark, m_footView.data()});
    // Keeps the blocks at the top when the scroll area is taller than its content.
    blocks->addStretch();
    m_scrollView->setWidget(body);

    // The order button on the green bar under the body.
    m_submitButton = new QPushButton(QStringLiteral("提交订单"), view());
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setFixedHeight(40);
    FormStyle::layOutWithBottomButton(view(), m_scrollView, m_submitButton);

    connect(m_callPhone, &QPushButton::clicked, this, &Order_CardController::callPhoneButtonClick);
    connect(m_countReduct, &QPushButton::clicked, this, &Order_CardController::countReductButtonClick);
    connect(m_countAdd, &QPushButton::clicked, this, &Order_CardController::countAddButtonClick);
    connect(m_submitButton, &QPushButton::clicked, this, &Order_CardController::submitButtonClick);
}

// The reply replaces m_cardInfo even when its data map is empty, so an empty answer clears an
// earlier record and submitButtonClick then refuses to order until a later fetch succeeds; only a
// non-empty record is shown.
void Order_CardController::getCardData()
{
    ServerRequest request;
    request.path = QStringLiteral("shop/brand/brandFindById.ajax");
    request.parameters = QVariantMap{{QStringLiteral("id"), m_cardId}};
    AppServer::send(this, request, [this](const ServerReply &reply) {
        m_cardInfo = reply.dataMap();
        if (!m_cardInfo.isEmpty())
            showCardInfo();
    });
}

// The picture path in head is appended to the server's base URL; a cached picture is shown at
// once, otherwise it is downloaded and shown when it arrives.
void Order_CardController::showCardInfo()
{
    const QString head = text(m_cardInfo, QStringLiteral("head"));
    if (!head.isEmpty()) {
        const QString url = AppServer::ServerBaseURL() + head;
        // Captures the label's QPointer rather than relying on this, so a download ending after
        // the label is gone changes nothing; the picture is cropped to the label's current square
        // size.
        const auto show = [image = m_headImage](const QImage &picture) {
            if (image && !picture.isNull())
                image->setPixmap(QPixmap::fromImage(AppConfig::imageByScalingAndCroppingForSize(image->size(), picture)));
        };
        const QImage cached = AppConfig::getImageExsit(url);
        if (cached.isNull())
            AppConfig::getImageByURL(url, this, show);
        else
            show(cached);
    }
    m_headName->setText(text(m_cardInfo, QStringLiteral("name")));
    m_headAddr->setText(text(m_cardInfo, QStringLiteral("address")));
    m_servicePackage->setText(text(m_cardInfo, QStringLiteral("棋牌室")));
    m_packagePrice->setText(Format::string(QStringLiteral("¥%@/小时"), m_cardInfo.value(QStringLiteral("brandPrice"))));
    FormStyle::setTextColor(m_packagePrice, AppConfig::colorWithHexString(QStringLiteral("#009e6f")));
    // The price of one hour, whatever the count is now; the buttons bring it up to date.
    m_totalPrice->setText(Format::string(QStringLiteral("%0.2f"), BookingFlow::amountOf(m_cardInfo.value(QStringLiteral("brandPrice")))));
}

// Both the total label and the submitted amount come from here, so what the member sees for the
// chosen hours is what is ordered.
double Order_CardController::amount() const
{
    return BookingFlow::amountOf(m_cardInfo.value(QStringLiteral("brandPrice")), m_count);
}

// Redraws everything the count drives; the minus button is enabled only above 1, so the page
// itself cannot lower the count under 1.
void Order_CardController::showCount()
{
    m_packageCount->setText(Format::string(QStringLiteral("%d"), m_count));
    m_totalPrice->setText(Format::string(QStringLiteral("%0.2f"), amount()));
    m_countReduct->setEnabled(m_count > 1);
}

void Order_CardController::countAddButtonClick()
{
    // Stops at INT_MAX so the increment never overflows the int.
    if (m_count == INT_MAX)
        return;
    ++m_count;
    showCount();
}

void Order_CardController::countReductButtonClick()
{
    // The check keeps the count at 1 or more even if this is called while the button is disabled.
    if (m_count > 1) {
        --m_count;
        showCount();
    }
    // Disabled here as well as in showCount, which also covers a call made while the count was
    // already 1.
    if (m_count == 1)
        m_countReduct->setEnabled(false);
}

// Dials the hall's brandPhone; when the record holds no phone, or nothing dialable remains of it,
// the tap does nothing.
void Order_CardController::callPhoneButtonClick()
{
    // Only the digits go into the URL: no text of the record can add dialling codes or other
    // URL parts.
    const QString number = UrlOpener::dialableNumber(text(m_cardInfo, QStringLiteral("brandPhone")));
    if (number.isEmpty())
        return;
    UrlOpener::shared()->openURL(UrlOpener::dialURL(number));
}

QString Order_CardController::remark() const
{
    // m_desc is a QPointer, so before the view loads or after the field is deleted this is empty
    // text.
    return m_desc ? m_desc->text() : QString();
}

void Order_CardController::submitButtonClick()
{
    // No hall id set, or an order already in progress: the tap is ignored, so repeated taps make
    // only one order.
    if (m_cardId.isEmpty() || m_booking->isOrdering())
        return;
    // Without the hall's record the amount is unknown: an order made now would skip payment
    // as if the hall were free.
    if (m_cardInfo.isEmpty()) {
        // Prompts and fetches the record again; the member taps once more after it arrived.
        NoticeHUD::showPrompt(QStringLiteral("未获取到牌馆信息，请稍后再试"));
        getCardData();
        return;
    }
    BookingFlow::Booking booking;
    booking.request.path = QStringLiteral("shop/brand/signBrand.ajax");
    // memberId is the stored user value as it is, and brandMeals is the package id set by the
    // opener.
    booking.request.parameters = QVariantMap{
        {QStringLiteral("memberId"), AppConfig::getUserInfoByKey(QStringLiteral("id"))},
        {QStringLiteral("brandId"), m_cardId},
        {QStringLiteral("brandMeals"), m_servicePackageValue},
        {QStringLiteral("remark"), remark()},
    };
    // Reads the order number and member number out of the server's reply for the flow; missing or
    // null values become empty text through text().
    booking.readOrder = [](const ServerReply &reply) {
        const QVariantMap data = reply.dataMap();
        return BookingFlow::Order{text(data, QStringLiteral("orderNo")), text(data, QStringLiteral("memberNo"))};
    };
    // Taken now from the current count, so later taps on plus or minus leave an order already
    // handed over unchanged.
    booking.amount = amount();
    booking.orderTypeValue = QStringLiteral("牌馆订单");
    booking.orderNameValue = Format::string(QStringLiteral("预约牌馆%@"), text(m_cardInfo, QStringLiteral("name")));
    m_booking->submit(booking);
}

void Order_CardController::backPage()
{
    // Closes this page, not whatever was pushed over it meanwhile.
    popToScreenBelow(1);
}
