/*
 * Builds a scrolling address form from absolutely placed pieces and tags each input, so field()
 * and sexButton() find them under the scroll area's widget. Pieces that span the width are
 * recorded with their gap to the right edge, and layOut resizes them when the view's width
 * changes. The region field is filled only by the region picker, through AddrCityControllerString.
 * "保存" checks four fields in order, adds the salutation and sends them with the subclass's record
 * id. On an answer it shows the success text and pops.
 */
#include "orders/AddressFormController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/FormStyle.h"
#include "core/WidthWatcher.h"
#include "orders/AddrCityController.h"
#include "orders/MemberAddress.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewTag.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kCaptionColour = QStringLiteral("#454545");

// A caption in the caption colour, placed at an absolute frame inside its parent.
QLabel *caption(const QString &text, const QRect &frame, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    FormStyle::setTextColor(label, AppConfig::colorWithHexString(kCaptionColour));
    // In the size of the field beside it.
    FormStyle::setBodyText(label);
    label->setGeometry(frame);
    return label;
}

// A rule is a plain widget whose background is the line colour; the frame passed in is 1 high.
QWidget *line(const QRect &frame, QWidget *parent)
{
    auto *line = new QWidget(parent);
    FormStyle::setBackground(line, AppConfig::colorWithHexString(QStringLiteral("#cacaca")));
    line->setGeometry(frame);
    return line;
}

// The tag is how field(tag) finds this field again later.
QLineEdit *makeField(int tag, const QString &placeholder, const QRect &frame, QWidget *parent)
{
    QLineEdit *field = FormStyle::makeField(placeholder, parent);
    field->setFixedHeight(frame.height());
    field->setGeometry(frame);
    ViewTag::set(field, tag);
    return field;
}

// The empty-field messages, in the order the fields are checked.
struct Check {
    int tag;
    const char *key;
    const char *message;
};
// Fields are checked top to bottom, and the first empty one stops the save with its message. The
// key is the name its text is sent under.
constexpr Check kChecks[] = {
    {AddressFormController::NameTag, "receiveName", "请输入用户名"},
    {AddressFormController::PhoneTag, "receiveTel", "请输入电话号码"},
    {AddressFormController::RegionTag, "qu", "请输入位置"},
    {AddressFormController::StreetTag, "address", "请输入具体位置"},
};
} // namespace

AddressFormController::AddressFormController(const Look &look, QObject *parent)
    : ViewController(parent)
    , m_look(look)
{
}

// Returns null until the view has loaded, or when the tagged view is not a QLineEdit.
QLineEdit *AddressFormController::field(int tag) const
{
    return m_scrollView ? qobject_cast<QLineEdit *>(ViewTag::viewWithTag(m_scrollView->widget(), tag)) : nullptr;
}

QAbstractButton *AddressFormController::sexButton(int tag) const
{
    return m_scrollView ? qobject_cast<QAbstractButton *>(ViewTag::viewWithTag(m_scrollView->widget(), tag)) : nullptr;
}

void AddressFormController::viewDidLoad()
{
    setTitle(m_look.title);
    FormStyle::setUpScreen(this, QStringLiteral("#ffffff"), [this] { backBtnClick(); });
    auto *save = new BarButtonItem(QStringLiteral("保存"));
    save->setAction(this, [this] { baocunClick(); });
    navigationItem()->setRightBarButtonItem(save);

    // Placed at the view's present width; every piece that spans it follows it (layOut).
    const int w = view()->width();
    m_scrollView = new QScrollArea(view());
    m_scrollView->setFrameShape(QFrame::NoFrame);
    TouchScrolling::enable(m_scrollView);
    // The bottom 50 of the view is left outside the scroll area.
    m_scrollView->setGeometry(0, 0, w, view()->height() - 50);
    auto *content = new QWidget;
    FormStyle::setBackground(content, AppConfig::colorWithHexString(QStringLiteral("#f0f0f0")));
    // The content is 305 high: two captions of 40, the 135 contact panel and the 90 address panel
    // (40 + 135 + 40 + 90).
    content->resize(w, 305);
    m_content = content;
    m_scrollView->setWidget(content);

    followWidth(caption(QStringLiteral("联系人"), QRect(10, 0, w - 20, 40), content));
    QWidget *contact = FormStyle::makePanel(content);
    contact->setGeometry(0, 40, w, 135);
    followWidth(contact);
    // Fixed-width captions are not passed to followWidth, so only fields, rules and panels grow
    // with the view.
    caption(QStringLiteral("姓名:"), QRect(10, 0, 50, 45), contact);
    followWidth(makeField(NameTag, QStringLiteral("请填写收货人的信息"), QRect(70, 0, w - 80, 45), contact));
    followWidth(line(QRect(70, 44, w - 80, 1), contact));
    // A tap first toggles the button's own check, then selectSexBtn calls showSex, which sets both
    // buttons. Tapping the chosen one therefore leaves it chosen.
    for (const auto &[tag, title, x] : {std::tuple{int(SirTag), QStringLiteral(" 先生"), 70},
                                        std::tuple{int(MadamTag), QStringLiteral(" 女士"), 160}}) {
        auto *button = new QPushButton(title, contact);
        QIcon icon;
        icon.addPixmap(ImageLibrary::named(QStringLiteral("img_wxz"), QSize(18, 18)), QIcon::Normal, QIcon::Off);
        icon.addPixmap(ImageLibrary::named(QStringLiteral("img_yxz"), QSize(18, 18)), QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        button->setIconSize(QSize(18, 18));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; text-align: left; }")
                                  .arg(kCaptionColour));
        button->setGeometry(x, 56, 70, 20);
        ViewTag::set(button, tag);
        connect(button, &QPushButton::clicked, this, [this, button] { selectSexBtn(button); });
    }
    followWidth(line(QRect(10, 87, w - 20, 1), contact));
    caption(QStringLiteral("电话:"), QRect(10, 90, 50, 45), contact);
    followWidth(makeField(PhoneTag, QStringLiteral("请填写收货人手机号"), QRect(70, 90, w - 80, 45), contact));

    followWidth(caption(QStringLiteral("收货地址"), QRect(10, 175, w - 20, 40), content));
    QWidget *place = FormStyle::makePanel(content);
    place->setGeometry(0, 215, w, 90);
    followWidth(place);
    caption(QStringLiteral("选择地区:"), QRect(10, 0, 90, 45), place);
    // The field's x comes from the subclass's look; its width, w - 110, is not shifted with it.
    QWidget *regionField = makeField(RegionTag, QStringLiteral("请选择省/市/区"), QRect(m_look.regionFieldX, 0, w - 110, 45), place);
    // The region is picked on the city page: the button over the field takes its taps.
    regionField->setAttribute(Qt::WA_TransparentForMouseEvents);
    followWidth(regionField);
    auto *region = new QPushButton(place);
    region->setObjectName(QStringLiteral("regionButton"));
    region->setFocusPolicy(Qt::NoFocus);
    region->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    FormStyle::addArrowAtRightEnd(region, 0);
    // This transparent button lies over the region field's row and draws the arrow at its right
    // end.
    region->setGeometry(m_look.regionButtonX, 0, w - 110, 45);
    followWidth(region);
    connect(region, &QPushButton::clicked, this, &AddressFormController::toCityPage);
    m_regionButton = region;
    followWidth(line(QRect(10, 44, w - 20, 1), place));
    caption(QStringLiteral("具体位置:"), QRect(10, 45, m_look.streetCaptionWidth, 45), place);
    followWidth(makeField(StreetTag, m_look.streetPlaceholder, QRect(90, 45, w - 110, 45), place));

    // The salutation is set before fillFields, which may set it again from a record.
    showSex(m_sex);
    fillFields();
    // From here on, every change of the view's width re-runs layOut.
    WidthWatcher::follow(view(), this, [this] { layOut(); });
}

void AddressFormController::followWidth(QWidget *widget)
{
    // The gap is the view width minus the widget's right edge minus 1. For example, at w 375 a
    // field at x 70 and 295 wide has right() 364, so the gap is 10.
    m_followers.append({widget, view()->width() - widget->geometry().right() - 1});
}


void AddressFormController::layOut()
{
    const int w = view()->width();
    // The scroll area again leaves the bottom 50 of the view free.
    m_scrollView->setGeometry(0, 0, w, view()->height() - 50);
    if (m_content)
        m_content->resize(w, m_content->height());
    // With that gap of 10, widening the view to 414 makes the field 414 - 70 - 10 = 334. qMax
    // stops the width from going below 0.
    for (const auto &[widget, gap] : std::as_const(m_followers)) {
        if (widget)
            widget->resize(qMax(0, w - widget->x() - gap), widget->height());
    }
}

void AddressFormController::showSex(const QString &sex)
{
    // Anything other than "先生", the empty string included, becomes "女士".
    m_sex = sex == QStringLiteral("先生") ? sex : QStringLiteral("女士");
    if (QAbstractButton *sir = sexButton(SirTag))
        sir->setChecked(m_sex == QStringLiteral("先生"));
    if (QAbstractButton *madam = sexButton(MadamTag))
        madam->setChecked(m_sex != QStringLiteral("先生"));
}

void AddressFormController::selectSexBtn(QAbstractButton *button)
{
    // The salutation is chosen by the tapped button's tag, not by its checked state.
    showSex(ViewTag::tag(button) == SirTag ? QStringLiteral("先生") : QStringLiteral("女士"));
}

void AddressFormController::toCityPage()
{
    // The picker gets this form as its delegate, so its pick lands in the region field.
    auto *picker = new AddrCityController;
    picker->setAddrCityDelegate(this);
    navigationController()->pushViewController(picker, true);
}

void AddressFormController::AddrCityControllerString(const QString &region)
{
    // The region field holds the picker's joined names as plain text.
    if (QLineEdit *regionField = field(RegionTag))
        regionField->setText(region);
}

void AddressFormController::backBtnClick()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void AddressFormController::baocunClick()
{
    // One save at a time: a second tap while the first is out sends nothing.
    if (m_saving || !m_scrollView)
        return;
    // entries collects the four texts under their keys. The checks leave the save before anything
    // is sent if any of them is empty.
    QVariantMap entries;
    for (const Check &check : kChecks) {
        const QString text = field(check.tag)->text();
        if (text.isEmpty()) {
            showHint(QString::fromUtf8(check.message));
            return;
        }
        entries.insert(QLatin1String(check.key), text);
    }
    // The salutation is sent on every save; it is "先生" unless changed.
    entries.insert(QStringLiteral("sex"), m_sex);
    // m_saving is set before the request goes out and is cleared only in the second callback.
    m_saving = true;
    AppServer::send(
        this, MemberAddress::save(entries, recordId()),
        [this](const ServerReply &) {
            // The look's success text is shown, then the form pops.
            showHint(m_look.successText);
            backBtnClick();
        },
        [this] { m_saving = false; });
}
