/*
 * Fills the shared application form for an agent: personal fields with an age from a birth date, a
 * city, account fields and two identity-card photo slots. The sex and account-type pickers open on
 * the kept row.
 */
#include "member/Coop_AgentController.h"

#include "member/CoopFormLists.h"

Coop_AgentController::Coop_AgentController(QObject *parent)
    : Coop_ApplyForm(parent)
{
    using enum Input;
    Form form;
    form.title = QStringLiteral("代理申请");
    // The age row opens a birth-date popup and shows whole years, while the date itself is kept;
    // the area row opens the city screen, whose city and province give the two area ids.
    form.fields = {
        {.name = "name", .label = "姓名", .prompt = "请填写姓名", .hint = "请输入姓名"},
        {.name = "sex", .label = "性别", .input = Picker, .tag = 120, .prompt = "请选择性别", .hint = "请选择性别"},
        {.name = "age", .label = "年龄", .input = Birthday, .tag = 130, .prompt = "请选择年龄", .hint = "请选择出生日期"},
        {.name = "area", .label = "代理区域", .input = City, .tag = 140, .prompt = "请选择代理区域", .hint = "请选择城市"},
        {.name = "idCard", .label = "身份证号", .prompt = "请填写身份证号", .hint = "请输入身份证号"},
        {.name = "phone", .label = "手机号码", .tag = 160, .keyboard = Qt::ImhDialableCharactersOnly,
         .prompt = "请填写手机号码", .hint = "请输入手机号码"},
        {.name = "email", .label = "电子邮箱", .tag = 170, .keyboard = Qt::ImhEmailCharactersOnly,
         .prompt = "请填写电子邮箱", .hint = "请输入电子邮箱", .section = 2},
        {.name = "accountType", .label = "账户类型", .input = Picker, .tag = 180, .prompt = "请选择账户类型",
         .hint = "请选择账户类型", .section = 2},
        {.name = "accountName", .label = "账户名", .prompt = "请填写账户名", .hint = "请输入账户名", .section = 2},
        {.name = "settlementAccount", .label = "结算账号", .tag = 200, .keyboard = Qt::ImhDigitsOnly,
         .prompt = "请填写结算账号", .hint = "请输入结算账号", .section = 2},
        {.name = "zmIDCardImageButton", .label = "身份证正面", .input = Photo, .tag = kFrontSlot,
         .prompt = "请选择身份证正面照片", .section = 3},
        {.name = "fmIDCardImageButton", .label = "身份证反面", .input = Photo, .tag = kBackSlot,
         .prompt = "请选择身份证反面照片", .section = 3},
    };
    // With preselect, the sheet opens on the row index kept for that field.
    form.pickers = {
        {.tag = 120, .field = "sex", .title = "选择性别", .items = CoopFormLists::genders(), .preselect = true},
        {.tag = 180, .field = "accountType", .title = "选择账户类型", .items = CoopFormLists::configList("AccountType"),
         .preselect = true},
    };
    // Both pickers start on row 0 in the sheet; their fields stay empty until a choice is made, so
    // the prompt check still asks for them.
    form.kept = {{"sex", "0"}, {"accountType", "0"}};
    form.path = QStringLiteral("shop/agent/agentSign.html");
    // "born" sends the kept birth date as yyyy-MM-dd, not the age shown; idRight is the front of
    // the card and idLeft the back; accountType has no key here.
    form.request = {
        {"areProvinceId", provinceId()},
        {"areCityId", cityId()},
        {"memberName", text("name")},
        {"cardId", text("idCard")},
        {"idRight", path(kFrontSlot)},
        {"idLeft", path(kBackSlot)},
        {"contactsMode", text("phone")},
        {"gender", keptValue("sex")},
        {"account", text("settlementAccount")},
        {"accountName", text("accountName")},
        {"email", text("email")},
        {"born", keptValue("age")},
    };
    form.success = QStringLiteral("代理申请成功");
    setForm(std::move(form));
}
