/*
 * Builds and runs the booking page for one teacher's lesson: it lays out the teacher block, two
 * fixed notice rows, a remark field and a total, then asks the server for the teacher record by
 * m_teacherId. When the record arrives it fills the picture, name, project and per-lesson price.
 * The call and text buttons read the mobile number from that record. The submit button hands a
 * booking built from the same record to m_booking. Without a record, submit fetches it again
 * rather than ordering, so m_teacherInfo is the state every action depends on.
 */
#include "orders/Order_TeacherController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/FormStyle.h"
#include "core/NoticeHUD.h"
#include "orders/BookingFlow.h"
#include "orders/TeacherMessage.h"
#include "platform/foundation/Format.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/PlainLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
const QString kTeacherRemarkPlaceholder = QStringLiteral("请填写备注");
constexpr int kTeacherImageSide = 80;

// Each form block is at least 44 pixels tall, so a row with short text keeps the height of the
// other rows.
QWidget *formBlock(QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setMinimumHeight(44);
    return widget;
}

// Puts the caption and the value on one row laid out directly on the block, and returns only the
// value label, which is the one that later code rewrites. The value takes all spare width (stretch
// 1) and wraps, so long text grows the row downward instead of pushing the caption off.
QLabel *captionRow(const QString &caption, const QString &text, QWidget *block)
{
    auto *value = new PlainLabel(text, block);
    value->setWordWrap(true);
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(15, 0, 15, 0);
    row->setSpacing(10);
    row->addWidget(new PlainLabel(caption, block));
    row->addWidget(value, 1);
    return value;
}

// The object name is set so that the button can be found by name, the same way the page's other
// named widgets are.
QPushButton *contactButton(const QString &title, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #009e6f; border: 1px solid #009e6f;"
                                         " border-radius: 4px; padding: 4px 10px; }"));
    return button;
}
} // namespace

Order_TeacherController::Order_TeacherController(QObject *parent)
    : ViewController(parent)
    , m_booking(new BookingFlow(this))
{
}

// The order of these steps matters. Captions can be coloured only after buildViews has created
// them. The button is styled before m_booking receives it. The record is requested last, once
// every label its reply fills already exists.
void Order_TeacherController::viewDidLoad()
{
    setTitle(QStringLiteral("订单确认"));
    // The back action runs backPage, which goes one screen down rather than using a plain pop.
    FormStyle::setUpScreen(this, QStringLiteral("#009e6f"), [this] { backPage(); });
    buildViews();

    FormStyle::colorCaptions(m_scrollView->widget(), AppConfig::colorWithHexString(QStringLiteral("#454545")));
    m_desc->setPlaceholder(kTeacherRemarkPlaceholder);
    m_submitButton->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #009e6f; border: none;"
                                                 " border-radius: 4px; font-size: 16px; }"
                                                 "QPushButton:disabled { color: #8fcfbb; }"));
    // From here on m_booking holds the submit button, so the booking flow as well as this page can
    // act on it.
    m_booking->setSubmitButton(m_submitButton);
    getTeacherData();
}

void Order_TeacherController::buildViews()
{
    // The scroll view holds the whole form; the submit button stays outside it, pinned to the
    // bottom, so it is visible at any scroll position.
    m_scrollView = FormStyle::makeScrollView(view());
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("bookingBody"));
    FormStyle::setBackground(body, Qt::white);
    // A tap on the page outside the fields takes the focus: editing ends.
    body->setFocusPolicy(Qt::ClickFocus);
    auto *blocks = new QVBoxLayout(body);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(0);

    QWidget *teacher = formBlock(body);
    // The grey background shows in the 80-by-80 square until the teacher's picture is loaded.
    m_headImage = new PlainLabel(teacher);
    m_headImage->setObjectName(QStringLiteral("headImage"));
    m_headImage->setFixedSize(kTeacherImageSide, kTeacherImageSide);
    m_headImage->setStyleSheet(QStringLiteral("background: #ececec;"));
    m_headName = new PlainLabel(teacher);
    m_headName->setObjectName(QStringLiteral("headName"));
    QFont nameFont = m_headName->font();
    nameFont.setPixelSize(17);
    nameFont.setBold(true);
    m_headName->setFont(nameFont);
    m_showProject = new PlainLabel(teacher);
    m_showProject->setObjectName(QStringLiteral("showProject"));
    m_showStandard = new PlainLabel(teacher);
    m_showStandard->setObjectName(QStringLiteral("showStandard"));
    auto *names = new QVBoxLayout;
    names->addStretch();
    names->addWidget(m_headName);
    names->addWidget(m_showProject);
    names->addWidget(m_showStandard);
    names->addStretch();
    m_callPhone = contactButton(QStringLiteral("电话"), QStringLiteral("callPhone"), teacher);
    m_sendMessage = contactButton(QStringLiteral("短信"), QStringLiteral("sendMessage"), teacher);
    auto *contact = new QVBoxLayout;
    contact->addStretch();
    contact->addWidget(m_callPhone);
    contact->addWidget(m_sendMessage);
    contact->addStretch();
    auto *teacherRow = new QHBoxLayout(teacher);
    teacherRow->setContentsMargins(15, 10, 15, 10);
    teacherRow->setSpacing(10);
    teacherRow->addWidget(m_headImage);
    teacherRow->addLayout(names, 1);
    teacherRow->addLayout(contact);

    QWidget *address = formBlock(body);
    // These two rows show fixed notices rather than record data: the address and the service time
    // are not shown on this page.
    m_addr = captionRow(QStringLiteral("名师地址"), QStringLiteral("付款后查看名师地址"), address);
    m_addr->setObjectName(QStringLiteral("addr"));
    QWidget *time = formBlock(body);
    m_serviceTime = captionRow(QStringLiteral("服务时间"), QStringLiteral("付款后请提前致电老师预约"), time);
    m_serviceTime->setObjectName(QStringLiteral("serviceTime"));

    QWidget *remark = formBlock(body);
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

    m_footView = formBlock(body);
    m_footView->setObjectName(QStringLiteral("footView"));
    m_totalPrice = new PlainLabel(m_footView);
    m_totalPrice->setObjectName(QStringLiteral("totalPrice"));
    auto *footRow = new QHBoxLayout(m_footView);
    footRow->setContentsMargins(15, 0, 15, 0);
    footRow->addStretch();
    footRow->addWidget(m_totalPrice);

    // m_footView is a QPointer, so data() hands the raw widget to a list of plain widget pointers.
    FormStyle::stackWithLines(blocks, body, {teacher, address, time, remark, m_footView.data()});
    blocks->addStretch();
    m_scrollView->setWidget(body);

    m_submitButton = new QPushButton(QStringLiteral("立即预约"), view());
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setFixedHeight(40);
    FormStyle::layOutWithBottomButton(view(), m_scrollView, m_submitButton);

    connect(m_callPhone, &QPushButton::clicked, this, &Order_TeacherController::callPhoneButtonClick);
    connect(m_sendMessage, &QPushButton::clicked, this, &Order_TeacherController::sendMessageButtonClick);
    connect(m_submitButton, &QPushButton::clicked, this, &Order_TeacherController::submitButtonClick);
}

// A key that is missing from the record, or holds a null value, gives an empty string rather than
// a described null, so labels and the phone number stay blank.
QString Order_TeacherController::recordText(const QString &key) const
{
    const QVariant value = m_teacherInfo.value(key);
    return value.isNull() ? QString() : Format::describe(value);
}

// Each reply replaces m_teacherInfo, even an empty one, so a failed refresh clears an earlier
// record, and submit then refuses to order. The labels are filled only for a non-empty record on a
// loaded view.
void Order_TeacherController::getTeacherData()
{
    ServerRequest request;
    request.path = QStringLiteral("shop/teacher/teacherFindById.ajax");
    request.parameters = QVariantMap{{QStringLiteral("id"), m_teacherId}};
    AppServer::send(this, request, [this](const ServerReply &reply) {
        m_teacherInfo = reply.dataMap();
        if (!m_teacherInfo.isEmpty() && isViewLoaded())
            showTeacherInfo();
    });
}

void Order_TeacherController::showTeacherInfo()
{
    // The "head" field is a path that is appended to the server base URL. An empty path leaves the
    // grey placeholder in place.
    const QString head = recordText(QStringLiteral("head"));
    if (!head.isEmpty()) {
        const QString url = AppServer::ServerBaseURL() + head;
        // The lambda copies the QPointer rather than capturing this. If the label is destroyed
        // before a download finishes, image becomes null and the picture is dropped. The picture
        // is scaled and cropped to the label's current size.
        const auto show = [image = m_headImage](const QImage &picture) {
            if (image && !picture.isNull())
                image->setPixmap(QPixmap::fromImage(AppConfig::imageByScalingAndCroppingForSize(image->size(), picture)));
        };
        // A cached picture is shown at once. Otherwise the download calls the same lambda when it
        // completes.
        const QImage cached = AppConfig::getImageExsit(url);
        if (cached.isNull())
            AppConfig::getImageByURL(url, this, show);
        else
            show(cached);
    }
    m_headName->setText(recordText(QStringLiteral("name")));
    m_showProject->setText(recordText(QStringLiteral("seekProject")));
    // The same seekPrice value is shown per lesson and as the total, because one booking covers
    // one lesson.
    const double price = BookingFlow::amountOf(m_teacherInfo.value(QStringLiteral("seekPrice")));
    m_showStandard->setText(Format::string(QStringLiteral("¥%0.2f/次"), price));
    FormStyle::setTextColor(m_showStandard, AppConfig::colorWithHexString(QStringLiteral("#009e6f")));
    m_totalPrice->setText(Format::string(QStringLiteral("共计：¥%0.2f"), price));
}

QString Order_TeacherController::remark() const
{
    return m_desc ? m_desc->text() : QString();
}

void Order_TeacherController::callPhoneButtonClick()
{
    // Only the digits go into the URL: no text of the record can add dialling codes or other
    // URL parts.
    const QString number = UrlOpener::dialableNumber(recordText(QStringLiteral("mobile")));
    if (number.isEmpty())
        return;
    UrlOpener::shared()->openURL(UrlOpener::dialURL(number));
}

void Order_TeacherController::sendMessageButtonClick()
{
    TeacherMessage::compose(this, recordText(QStringLiteral("mobile")));
}

void Order_TeacherController::submitButtonClick()
{
    // Without a teacher id there is nothing to book. A tap while m_booking reports isOrdering()
    // does nothing, so a second order is not created by a repeated tap.
    if (m_teacherId.isEmpty() || m_booking->isOrdering())
        return;
    // Without the teacher's record the price is unknown: an order made now would skip payment
    // as if the lesson were free.
    if (m_teacherInfo.isEmpty()) {
        NoticeHUD::showPrompt(QStringLiteral("未获取到名师信息，请稍后再试"));
        getTeacherData();
        return;
    }
    BookingFlow::Booking booking;
    booking.request.path = QStringLiteral("shop/teacher/signTeacher.ajax");
    booking.request.parameters = QVariantMap{
        {QStringLiteral("memberId"), AppConfig::getUserInfoByKey(QStringLiteral("id"))},
        {QStringLiteral("teacherId"), m_teacherId},
        {QStringLiteral("remark"), remark()},
    };
    // The order number comes as plain text.
    booking.readOrder = [](const ServerReply &reply) { return BookingFlow::Order{reply.dataText(), QString()}; };
    // The amount is read from the record with the same amountOf call that fills the labels, so the
    // page's shown price and the booked amount cannot differ.
    booking.amount = BookingFlow::amountOf(m_teacherInfo.value(QStringLiteral("seekPrice")));
    booking.orderTypeValue = QStringLiteral("名师订单");
    booking.orderNameValue = Format::string(QStringLiteral("预约名师%@"), recordText(QStringLiteral("name")));
    m_booking->submit(booking);
}

void Order_TeacherController::backPage()
{
    // Goes back by one screen below this page rather than popping only this one.
    popToScreenBelow(1);
}
