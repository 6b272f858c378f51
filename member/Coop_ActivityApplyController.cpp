/*
 * Fills the shared application form for an activity: plain and picker fields, two sign-up days,
 * contact fields and two photo slots in four sections, the two pickers' lists from the user
 * configuration, the agreement page, the submit path and the request keys. It also overrides the
 * date bounds so that the two sign-up days limit each other.
 */
#include "member/Coop_ActivityApplyController.h"

#include "core/Age.h"
#include "member/CoopFormLists.h"

#include <QLineEdit>

Coop_ActivityApplyController::Coop_ActivityApplyController(QObject *parent)
    : Coop_ApplyForm(parent)
{
    using enum Input;
    // The form is filled here and handed to the base by setForm; the request values are closures
    // read at submit time, not now.
    Form form;
    form.title = QStringLiteral("活动申请");
    // A picker field's tag equals its picker's tag (120, 140) so the row opens the right list; the
    // cover slot has no prompt, so submit never checks it.
    form.fields = {
        {.name = "name", .label = "活动名称", .prompt = "请填写活动姓名", .hint = "请输入活动名称"},
        {.name = "activityType", .label = "活动类型", .input = Picker, .tag = 120, .prompt = "请选择活动类型",
         .hint = "请选择活动类型"},
        {.name = "addr", .label = "活动地址", .prompt = "请填写活动地址", .hint = "请输入活动地址"},
        {.name = "area", .label = "面向区域", .input = Picker, .tag = 140, .prompt = "请选择面向区域", .hint = "请选择面向区域"},
        {.name = "applyUnit", .label = "申请单位", .prompt = "请填写申请单位", .hint = "请输入申请单位"},
        {.name = "beginTime", .label = "报名时间", .input = Day, .tag = 160, .prompt = "请选择报名时间",
         .hint = "请选择报名开始日期", .section = 2},
        {.name = "endTime", .label = "截止时间", .input = Day, .tag = 170, .prompt = "请选择截至时间",
         .hint = "请选择报名截止日期", .section = 2},
        {.name = "contact", .label = "联系人", .prompt = "请填写联系人", .hint = "请输入联系人", .section = 3},
        {.name = "phone", .label = "手机号码", .tag = 190, .keyboard = Qt::ImhDialableCharactersOnly,
         .prompt = "请填写手机号码", .hint = "请输入手机号码", .section = 3},
        {.name = "email", .label = "电子邮箱", .tag = 200, .keyboard = Qt::ImhEmailCharactersOnly,
         .prompt = "请填写电子邮箱", .hint = "请输入电子邮箱", .section = 3},
        {.name = "hbButton", .label = "活动海报", .input = Photo, .tag = kPosterSlot, .prompt = "请选择活动海报",
         .section = 4},
        {.name = "hbfmButton", .label = "封面图片", .input = Photo, .tag = kCoverSlot, .section = 4},
    };
    // Neither list has preselect, so the sheet opens with no row chosen.
    form.pickers = {
        {.tag = 120, .field = "activityType", .title = "选择活动类型", .items = CoopFormLists::configList("GoodCardType")},
        {.tag = 140, .field = "area", .title = "选择面向区域", .items = CoopFormLists::configList("AreaType")},
    };
    form.agreement = Agreement{QStringLiteral("活动申请服务协议"), QStringLiteral("fwxy/protocol.jsp")};
    form.path = QStringLiteral("shop/activity/activitySign.html");
    // playTypeId and faceFlag send the kept row index as text, not the item; headUrl is the
    // cover's upload path and posterUrl the poster's.
    form.request = {
        {"name", text("name")},
        {"playTypeId", keptValue("activityType")},
        {"address", text("addr")},
        {"faceFlag", keptValue("area")},
        {"applyUnitName", text("applyUnit")},
        {"beginSignTime", text("beginTime")},
        {"endSignTime", text("endTime")},
        {"contacts", text("contact")},
        {"contactsMode", text("phone")},
        {"email", text("email")},
        {"headUrl", path(kCoverSlot)},
        {"posterUrl", path(kPosterSlot)},
    };
    form.success = QStringLiteral("活动申请成功");
    // The request parameters, redacted, are put in for %@ when the submit is logged.
    form.requestLog = QStringLiteral("=====%@");
    setForm(std::move(form));
}

void Coop_ActivityApplyController::dateBounds(const QString &name, QDate *minimum, QDate *maximum) const
{
    // Reads the other date field's current text; an empty or unparsable text gives an invalid
    // date.
    const auto day = [this](const QString &other) {
        const QLineEdit *line = field(other);
        return line ? QDate::fromString(line->text(), QStringLiteral("yyyy-MM-dd")) : QDate();
    };
    const QDate today = Age::today();
    // The first day runs from today up to the chosen last day; any other field name takes the
    // last-day rule.
    if (name == QLatin1String("beginTime")) {
        *minimum = today;
        *maximum = day(QStringLiteral("endTime"));
    } else {
        // Without a valid first day, the last day can start no earlier than today.
        const QDate begin = day(QStringLiteral("beginTime"));
        *minimum = begin.isValid() ? begin : today;
        *maximum = QDate();
    }
}
