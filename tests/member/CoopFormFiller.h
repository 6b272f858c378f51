#pragma once

#include "tests/member/MemberFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

class Coop_ApplyForm;
class QLineEdit;

// Fills a cooperation form the way a member would, field by field from the form's own
// description: typed texts "v_<name>" (the ID number 18 digits), the second row of each list
// (the first when it has one), birthdays on 1990-06-15, sign-up from 2026-07-01 to 2026-07-20,
// 合肥 in 安徽, descriptions "v_<name>", photos uploaded as "upload/<name>.png", the first and
// third services. Fields named in `skip` are left as they are.
namespace CoopFormFiller {
using MemberFixture::kUpload;
const QString kSkills = QStringLiteral("shop/teacher/getskills.ajax");
const QString kHallTypes = QStringLiteral("shop/brand/getBrandType.html");
const QString kServices = QStringLiteral("shop/brand/findBrandService.ajax");
const QString kIdNumber = QStringLiteral("340104199001011234");
// A wait for the loopback server's answer (an upload's path, a list from the server) ends when
// it comes; this is only a backstop. A sanitized test on a machine at a load of 40 or more waits
// more than 3 s for one now and then.
constexpr int kAnswerMs = 60000;

QString typed(const QString &name);
// The server's lists: skills, hall types, four services (the fourth cannot be chosen), the
// area tree (empty), every upload stored.
void serveLists(FakeAppServer &server);
QByteArray uploadAnswer(const QString &url);
// The field whose row opens the list with that tag; a member taps it to choose.
QLineEdit *pickerField(Coop_ApplyForm *form, int pickerTag);
// Opens the list with that tag and taps `row`; false when no list opened.
bool choose(Coop_ApplyForm *form, int pickerTag, int row);
bool pickDate(Coop_ApplyForm *form, const QString &field, const QDate &date);
// Uploads a photo for the slot and waits for its path.
bool upload(TestEnvironment &env, Coop_ApplyForm *form, int slotTag, const QString &url);
bool fill(TestEnvironment &env, Coop_ApplyForm *form, const QStringList &skip = {});
} // namespace CoopFormFiller
