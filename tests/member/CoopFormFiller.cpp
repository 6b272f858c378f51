/*
 * Drives a cooperation form as a member would, field by field, against the fake app server.
 * serveLists registers the list answers the forms fetch. fill walks the form's own field
 * description and hands each input kind to the right step: typed text, choose (tap the row field,
 * then a row in the shared list picker), pickDate, a direct city callback, upload, or service
 * taps. choose and pickDate return false when the popup they expect does not show. fill stops at
 * the first field that fails and logs its name. upload drops any earlier upload answer before
 * saving an image, so each slot is answered with the path it was given.
 */
#include "tests/member/CoopFormFiller.h"

#include "core/DatePopup.h"
#include "core/EMTextView.h"
#include "core/NoticeHUD.h"
#include "core/ShowCustomView.h"
#include "member/Coop_ApplyForm.h"
#include "member/Coop_BrandPavilionController.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/DateTaps.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/UiProbe.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace CoopFormFiller {

QString typed(const QString &name)
{
    // The ID field gets kIdNumber so the teacher's 15-or-18-digit check passes; every other typed
    // field gets "v_" plus its name, e.g. "phone" becomes "v_phone", which is what the request
    // tables expect.
    return name == QLatin1String("idCard") ? kIdNumber : QStringLiteral("v_") + name;
}

QByteArray uploadAnswer(const QString &url)
{
    // The upload reply in the server's format, success "1" plus the stored path:
    // uploadAnswer("upload/x.png") gives {"success":"1","url":"upload/x.png"}.
    return QStringLiteral(R"({"success":"1","url":"%1"})").arg(url).toUtf8();
}

void serveLists(FakeAppServer &server)
{
    // Two skills; fill picks row 1, so the teacher request carries the second skill's name.
    server.reply(kSkills, serverAnswer(QVariantList{QVariantMap{{"skillName", "掼蛋"}}, QVariantMap{{"skillName", "斗地主"}}}));
    // Two hall types; fill picks row 1, the one with id 6, which the hall request carries as
    // brandTypeId.
    server.reply(kHallTypes, serverAnswer(QVariantList{QVariantMap{{"id", 5}, {"name", "棋牌室"}},
                                                       QVariantMap{{"id", 6}, {"name", "茶楼"}}}));
    // One service record numbered i. Only a choosable one carries checkImgUrl, the chosen-state
    // icon; without it the hall form will not let the service be chosen.
    const auto service = [](int i, bool choosable) {
        QVariantMap record{{"id", QStringLiteral("id%1").arg(i)},
                           {"name", QStringLiteral("服务%1").arg(i)},
                           {"imgUrl", QStringLiteral("upload/s%1.png").arg(i)}};
        if (choosable)
            record.insert(QStringLiteral("checkImgUrl"), QStringLiteral("upload/s%1c.png").arg(i));
        return record;
    };
    // Four services, the fourth without a chosen-state icon. fill taps the first and third, giving
    // brandService "id1,id3".
    server.reply(kServices, serverAnswer(QVariantList{service(1, true), service(2, true), service(3, true), service(4, false)}));
    // The area path answers an empty list.
    server.reply(QStringLiteral("shop/area.ajax"), serverAnswer(QVariantList()));
}

QLineEdit *pickerField(Coop_ApplyForm *form, int pickerTag)
{
    for (const Coop_ApplyForm::Field &field : form->form().fields) {
        // A field's list tag is its picker value when that is non-zero, otherwise its own tag;
        // fill uses the same rule, so both find the same list.
        if (field.input == Coop_ApplyForm::Input::Picker && (field.picker ? field.picker : field.tag) == pickerTag)
            return form->field(field.name);
    }
    // Null when the form has no picker field with that tag.
    return nullptr;
}

bool choose(Coop_ApplyForm *form, int pickerTag, int row)
{
    // The list picker is one shared instance across all forms, so it can still hold whatever list
    // was last opened anywhere.
    ShowCustomView *picker = ShowCustomView::shareInstance();
    UiProbe::tap(pickerField(form, pickerTag));
    // Server lists (skills, hall types) may be fetched on the tap, so the picker's showing is
    // awaited for up to kAnswerMs.
    if (!EventLoopWait::until([picker] { return picker->isShown(); }, kAnswerMs))
        return false;
    UiProbe::tapRow(picker->tableView(), row);
    // A tap on a row closes the picker; if it is still shown, the pick did not take and false is
    // returned.
    return !picker->isShown();
}

bool pickDate(Coop_ApplyForm *form, const QString &field, const QDate &date)
{
    UiProbe::tap(form->field(field));
    DatePopup *popup = form->datePopup();
    // The date popup shows at once on the tap, with no wait; a missing or hidden popup fails the
    // pick.
    if (!popup || !popup->isShown())
        return false;
    if (!DateTaps::pickDate(popup->datePicker(), date))
        return false;
    // The date reaches the field only through the confirm button; cancel leaves the field as it
    // was.
    return UiProbe::tapButtonIn(popup->box(), QStringLiteral("确认"));
}

bool upload(TestEnvironment &env, Coop_ApplyForm *form, int slotTag, const QString &url)
{
    // forget removes any answer queued for the upload path, such as a delayed or failing one, so
    // this slot's upload is answered with url.
    env.server().forget(kUpload);
    env.server().reply(kUpload, uploadAnswer(url));
    // A plain 40x40 image is enough; its pixels are not checked by the filler.
    QImage photo(40, 40, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    form->saveImage(photo, slotTag);
    // Done once the slot reports url. A refused upload leaves the slot's earlier path, so the wait
    // runs to kAnswerMs and returns false.
    return EventLoopWait::until([form, slotTag, url] { return form->slotPath(slotTag) == url; }, kAnswerMs);
}

bool fill(TestEnvironment &env, Coop_ApplyForm *form, const QStringList &skip)
{
    using Input = Coop_ApplyForm::Input;
    // A notice the form opened with (名师申请's "定位失败" where there is no position) stands over
    // its middle rows: the member waits until it has gone, on the app's clock.
    QCoreApplication::processEvents();
    // The notice's own hide delay plus one more second is passed on the test clock. If the notice
    // still shows, the rows under it cannot be tapped, so fill gives up.
    if (UiProbe::noticeShown()) {
        env.clock().advance(NoticeHUD::selfHideDelay(UiProbe::noticeText()) + 1000);
        if (UiProbe::noticeShown())
            return false;
    }
    // Fields are filled in the order the form describes them; skipped names are left exactly as
    // shown.
    for (const Coop_ApplyForm::Field &field : form->form().fields) {
        if (skip.contains(field.name))
            continue;
        bool ok = true;
        switch (field.input) {
        case Input::Typing:
            form->field(field.name)->setText(typed(field.name));
            break;
        case Input::Picker: {
            // Lists shown with a start value (the business hours) are left.
            if (!form->field(field.name)->text().isEmpty())
                break;
            // With one item row 0 is the only choice; otherwise row 1 is taken, e.g. the second of
            // the two hall types.
            const int tag = field.picker ? field.picker : field.tag;
            const int items = int(form->pickerItems(tag).size());
            ok = choose(form, tag, items == 1 ? 0 : 1);
            break;
        }
        case Input::Birthday:
            ok = pickDate(form, field.name, QDate(1990, 6, 15));
            break;
        case Input::Day:
            // beginTime gets the earlier day and every other Day field the later one, so the end
            // never comes before the start and the activity's date bounds accept both.
            ok = pickDate(form, field.name, field.name == QLatin1String("beginTime") ? QDate(2026, 7, 1) : QDate(2026, 7, 20));
            break;
        case Input::City:
            // The tap pushes the city page. It is popped at once and the city callback is called
            // directly, city first and province second, as that page would answer.
            UiProbe::tap(form->field(field.name));
            form->navigationController()->popViewControllerAnimated(false);
            form->SetCityCallBackGetCity({{"id", 340100}, {"name", "合肥"}}, {{"id", 340000}, {"name", "安徽"}});
            break;
        case Input::TextView:
            form->textView(field.name)->setText(typed(field.name));
            break;
        case Input::Photo:
            // Each photo slot is answered with upload/<name>.png, the path the request tables
            // check.
            ok = upload(env, form, field.tag, QStringLiteral("upload/%1.png").arg(field.name));
            break;
        case Input::Own:
            // Only the hall's service grid is filled here; every other Own field is left with ok
            // still true.
            if (field.name == QLatin1String("serviceView")) {
                auto *hall = qobject_cast<Coop_BrandPavilionController *>(form);
                // The service buttons are built from the server's list, so the third is awaited
                // before services 0 and 2 are tapped.
                ok = EventLoopWait::until([hall] { return hall->serviceButton(2); }, kAnswerMs);
                if (ok) {
                    UiProbe::tap(hall->serviceButton(0));
                    UiProbe::tap(hall->serviceButton(2));
                }
            }
            break;
        }
        if (!ok) {
            // The field name in the warning shows which step of the form could not be done.
            qWarning() << "could not fill" << field.name;
            return false;
        }
    }
    return true;
}

} // namespace CoopFormFiller
