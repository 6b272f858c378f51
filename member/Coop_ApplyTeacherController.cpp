/*
 * Describes the teacher application as data for Coop_ApplyForm and adds the form's own behaviour.
 * The constructor lists the fields in check order, the pickers, start choices, agreement and
 * request, then hands them over with setForm. An own yes/no row records association membership for
 * the request. The skills list is fetched from the server the first time its picker is opened. A
 * location source started after the frame is built supplies the coordinates sent with the request.
 */
#include "member/Coop_ApplyTeacherController.h"

#include "core/AppServer.h"
#include "core/NoticeHUD.h"
#include "member/CoopFormLists.h"
#include "platform/foundation/Format.h"
#include "platform/kits/LocationSource.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Placeholder of the personalDetail text view.
const QString kPersonalHint = QStringLiteral("将显示在个人主页上，请尽可能体现出个人的宣传方向和经验优势（80个字以内）");
} // namespace

Coop_ApplyTeacherController::Coop_ApplyTeacherController(QObject *parent)
    : Coop_ApplyForm(parent)
{
    using enum Input;
    // Built locally and moved in by setForm at the end. The order of form.fields is the order
    // submission checks them in, so the first missing field's prompt is the one shown.
    Form form;
    form.title = QStringLiteral("名师申请");
    // xiehui has no prompt, so it is never required; its row comes from ownRow.
    form.fields = {
        {.name = "name", .label = "姓名", .prompt = "请填写姓名", .hint = "请输入姓名"},
        {.name = "sex", .label = "性别", .input = Picker, .tag = 110, .prompt = "请选择性别", .hint = "请选择性别"},
        {.name = "age", .label = "年龄", .input = Birthday, .tag = 120, .prompt = "请选择年龄", .hint = "请选择出生日期"},
        {.name = "city", .label = "地区", .input = City, .tag = 130, .prompt = "请选择地区", .hint = "请选择城市"},
        {.name = "cardYear", .label = "牌龄", .tag = 140, .keyboard = Qt::ImhDigitsOnly, .prompt = "请输入牌龄",
         .hint = "请输入牌龄（年）"},
        {.name = "idCard", .label = "身份证号", .tag = 150, .keyboard = Qt::ImhFormattedNumbersOnly,
         .prompt = "身份证号为15或18位数", .hint = "请输入身份证号",
         .passes = [this] {
             // text() returns a Value, which is called at once. Only a length of exactly 15 or 18
             // passes: 17 characters fail and show the prompt.
             const qsizetype length = text(QStringLiteral("idCard"))().size();
             return length == 15 || length == 18;
         }},
        {.name = "goodCard", .label = "擅长项目", .input = Picker, .tag = kSkillsTag, .prompt = "请选择擅长项目",
         .hint = "请选择擅长项目", .section = 2},
        {.name = "rat", .label = "评级", .input = Picker, .tag = 170, .prompt = "请选择评级", .hint = "请选择评级",
         .section = 2},
        {.name = "institutions", .label = "单位机构", .prompt = "请填写单位机构", .hint = "请输入单位或机构",
         .section = 2},
        {.name = "xiehui", .label = "协会会员", .input = Own, .section = 2},
        {.name = "wechat", .label = "微信账号", .prompt = "请填写微信账号", .hint = "请输入微信账号", .section = 3},
        {.name = "email", .label = "电子邮箱", .tag = 210, .keyboard = Qt::ImhEmailCharactersOnly,
         .prompt = "请填写电子邮箱", .hint = "请输入电子邮箱", .section = 3},
        {.name = "phone", .label = "联系电话", .tag = 220, .keyboard = Qt::ImhDialableCharactersOnly,
         .prompt = "请填写联系电话", .hint = "请输入联系电话", .section = 3},
        {.name = "personalDetail", .label = "个人说明", .input = TextView, .prompt = "请填写个人说明",
         .hint = kPersonalHint, .section = 3},
        {.name = "headImageButton", .label = "头像", .input = Photo, .tag = kHeadSlot, .prompt = "请选择头像",
         .section = 4},
        {.name = "zmSFZImageButton", .label = "身份证正面", .input = Photo, .tag = kFrontSlot,
         .prompt = "请选择身份证正面照片", .section = 4},
        {.name = "fmSFZImageButton", .label = "身份证反面", .input = Photo, .tag = kBackSlot,
         .prompt = "请选择身份证反面照片", .section = 4},
    };
    // The skills picker starts with no items; getGoodCardType fills them from the server before it
    // is shown.
    form.pickers = {
        {.tag = 110, .field = "sex", .title = "选择性别", .items = CoopFormLists::genders(), .preselect = true},
        {.tag = kSkillsTag, .field = "goodCard", .title = "选择展示项目"},
        {.tag = 170, .field = "rat", .title = "选择评级", .items = CoopFormLists::configList("RatType"), .preselect = true},
    };
    // sex, goodCard and rat start with row 0 kept, so their kept values are "0" until the user
    // picks a row.
    form.kept = {{"sex", "0"}, {"goodCard", "0"}, {"rat", "0"}};
    form.agreement = Agreement{QStringLiteral("名师申请服务协议"), QStringLiteral("fwxy/teacher.jsp")};
    form.path = QStringLiteral("shop/teacher/teacherSign.html");
    // Each value is a function called when the request is built, so it reads the fields, slots,
    // city and location as they are at that moment. teacherBorn sends the kept birthday date
    // rather than the age shown.
    form.request = {
        {"head", path(kHeadSlot)},
        {"cardId", text("idCard")},
        {"cardPosi", path(kFrontSlot)},
        {"cardSide", path(kBackSlot)},
        {"gender", keptValue("sex")},
        {"teacherBorn", keptValue("age")},
        {"levelId", keptValue("rat")},
        {"unitName", text("institutions")},
        {"teacherSkills", itemAtKept(kSkillsTag, "goodCard")},
        {"wxNumber", text("wechat")},
        {"email", text("email")},
        {"mobile", text("phone")},
        {"present", text("personalDetail")},
        {"memFlag", [this] { return m_member ? QStringLiteral("1") : QStringLiteral("0"); }},
        {"areProvinceId", provinceId()},
        {"areCityId", cityId()},
        // This request carries the latitude as "xpoint".
        {"xpoint", [this] { return m_latitude; }},
        {"ypoint", [this] { return m_longitude; }},
        {"name", text("name")},
    };
    form.success = QStringLiteral("提交成功");
    form.requestLog = QStringLiteral("===dic:%@");
    setForm(std::move(form));
}

// Builds only the xiehui row; any other Own field gets null from here.
QWidget *Coop_ApplyTeacherController::ownRow(const Field &entry, QWidget *section, int width)
{
    if (entry.name != QLatin1String("xiehui"))
        return nullptr;
    auto *row = new QWidget(section);
    row->setObjectName(QStringLiteral("xiehuiRow"));
    row->resize(width, 44);
    auto *label = new PlainLabel(entry.label, row);
    label->setGeometry(10, 0, 90, 44);
    label->setStyleSheet(QStringLiteral("color: #454545; font-size: 15px;"));
    // The choices are flat, focusless buttons 70 wide whose icon shows the state. 是 starts at x
    // 100 and 否 at x 180.
    const auto makeChoice = [row](const QString &title, int x) {
        auto *button = new QPushButton(title, row);
        button->setGeometry(x, 7, 70, 30);
        button->setIconSize(QSize(20, 20));
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #454545; }"));
        return button;
    };
    m_yes = makeChoice(QStringLiteral("是"), 100);
    m_yes->setObjectName(QStringLiteral("xiehuiYes"));
    m_no = makeChoice(QStringLiteral("否"), 180);
    m_no->setObjectName(QStringLiteral("xiehuiNo"));
    connect(m_yes, &QPushButton::clicked, this, [this] { xiehuiClick(true); });
    connect(m_no, &QPushButton::clicked, this, [this] { xiehuiClick(false); });
    // Sets the starting icons from m_member before the row is returned.
    showAssociation();
    return row;
}

void Coop_ApplyTeacherController::xiehuiClick(bool member)
{
    m_member = member;
    showAssociation();
}

// The yes button gets the selected icon when m_member is true and the no button gets the other
// one, so exactly one looks chosen. The null checks cover calls made before ownRow has built the
// buttons.
void Coop_ApplyTeacherController::showAssociation()
{
    const QPixmap on = ImageLibrary::named(QStringLiteral("gx_yxz40"));
    const QPixmap off = ImageLibrary::named(QStringLiteral("gx_wxz40"));
    if (m_yes)
        m_yes->setIcon(m_member ? on : off);
    if (m_no)
        m_no->setIcon(m_member ? off : on);
}

// Skills go through the fetch; every other tag opens its list at once.
void Coop_ApplyTeacherController::openPicker(int tag)
{
    if (tag == kSkillsTag)
        getGoodCardType();
    else
        showPicker(tag);
}

void Coop_ApplyTeacherController::getGoodCardType()
{
    // A list once received serves the whole life of the form, even an empty one.
    if (m_skillsReceived) {
        showPicker(kSkillsTag);
        return;
    }
    // While a fetch is pending, further taps do nothing. The failure handler clears the flag, so
    // the next tap tries again.
    if (m_fetchingSkills)
        return;
    m_fetchingSkills = true;
    ServerRequest request;
    request.path = QStringLiteral("shop/teacher/getskills.ajax");
    request.channel = ServerRequest::Channel::Toast;
    AppServer::send(
        this, request,
        [this](const ServerReply &reply) {
            m_fetchingSkills = false;
            // Set even when the list is empty. Because showPicker skips empty lists, an empty
            // answer means the skills picker never opens for this form.
            m_skillsReceived = true;
            const QStringList skills = CoopFormLists::texts(reply.dataList(), QStringLiteral("skillName"));
            qDebug().noquote() << Format::string(QStringLiteral("====_cardTypes:%@"), skills);
            setPickerItems(kSkillsTag, skills);
            // The answer can arrive after the form has closed; the items are still stored, but no
            // picker is opened then.
            if (!isClosed())
                showPicker(kSkillsTag);
        },
        [this] { m_fetchingSkills = false; });
}

void Coop_ApplyTeacherController::formDidLoad()
{
    // Locating starts as soon as the form's frame is built.
    m_locationManager = new LocationSource(this);
    connect(m_locationManager, &LocationSource::locationUpdated, this, &Coop_ApplyTeacherController::located);
    connect(m_locationManager, &LocationSource::locationFailed, this, &Coop_ApplyTeacherController::locatingFailed);
    m_locationManager->startUpdatingLocation();
}

// Stops updates before the base class closes the form.
void Coop_ApplyTeacherController::didClose()
{
    if (m_locationManager)
        m_locationManager->stopUpdatingLocation();
    Coop_ApplyForm::didClose();
}

void Coop_ApplyTeacherController::located(const QGeoPositionInfo &fix)
{
    qDebug().noquote() << "amap:" << fix.coordinate().toString();
    // Only the first fix is taken.
    if (!m_locationManager || !m_locationManager->isUpdating())
        return;
    // Eight decimals are kept: a latitude of 31.2304 becomes "31.23040000".
    m_latitude = QString::number(fix.coordinate().latitude(), 'f', 8);
    m_longitude = QString::number(fix.coordinate().longitude(), 'f', 8);
    m_locationManager->stopUpdatingLocation();
}

// A failure leaves any stored coordinates as they are.
void Coop_ApplyTeacherController::locatingFailed(const LocationError &error)
{
    qDebug().noquote() << "amaperror:" << error.description;
    // Updates go on: every failure is reported again.
    NoticeHUD::showError(QStringLiteral("定位失败"));
}
