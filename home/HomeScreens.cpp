/*
 * Registers with the screen directory one maker for each of five kinds of request: hall, teacher,
 * activity, member report and website. Each maker builds a fresh controller, copies the request's
 * fields into it through its setters and returns it for the directory to show. The website maker
 * reads nothing from its request.
 */
#include "home/HomeScreens.h"

#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "home/Home_ActivityDetailController.h"
#include "home/Home_MSDetailController.h"
#include "home/Home_PGDetailController.h"
#include "home/ReportController.h"
#include "home/WebsiteController.h"

namespace {
// ReportController's kinds of subject.
constexpr int kReportOfMember = 2;
} // namespace

void HomeScreens::registerMakers()
{
    using namespace Screen;
    // Every field is set before the controller is returned, so it is already in place when the
    // screen loads.
    ScreenDirectory::provide<HallPage>([](const HallPage &request) -> ViewController * {
        auto *hall = new Home_PGDetailController;
        hall->setBrandId(request.brandId);
        hall->setBrandTitle(request.title);
        hall->setBrandPhone(request.phone);
        return hall;
    });
    ScreenDirectory::provide<TeacherPage>([](const TeacherPage &request) -> ViewController * {
        auto *teacher = new Home_MSDetailController;
        teacher->setTeacherId(request.teacherId);
        teacher->setTeacherTitle(request.title);
        return teacher;
    });
    ScreenDirectory::provide<ActivityPage>([](const ActivityPage &request) -> ViewController * {
        auto *activity = new Home_ActivityDetailController;
        activity->setActivityId(request.activityId);
        return activity;
    });
    ScreenDirectory::provide<MemberReport>([](const MemberReport &request) -> ViewController * {
        auto *report = new ReportController;
        // The flag makes the report about a member, and the member is named by the request's login
        // name.
        report->setFlag(kReportOfMember);
        report->setOpMemeberId(request.loginName);
        return report;
    });
    ScreenDirectory::provide<Website>([](const Website &) -> ViewController * { return new WebsiteController; });
}
