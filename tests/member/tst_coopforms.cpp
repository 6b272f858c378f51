/*
 * Tests the four cooperation application forms, agent, activity, teacher and hall, through the
 * shared CoopFormFiller helpers. makers and paths map a kind name to the form's constructor and to
 * its submission path, and open pushes a new form of that kind. init gives each test a fresh
 * environment, the test clock set to a fixed morning, a signed-in member, the list answers and a
 * fake position source. The tests cover the order of the checks, the exact request maps, the photo
 * upload flow, submission answers, position handling, list pickers, date bounds, typed-field
 * filtering and the services grid layout.
 */
#include "core/AppServer.h"
#include "core/DatePopup.h"
#include "core/EMTextView.h"
#include "core/ImagePicker.h"
#include "core/NoticeHUD.h"
#include "core/ShowCustomView.h"
#include "member/Coop_ActivityApplyController.h"
#include "member/Coop_AgentController.h"
#include "member/Coop_ApplyTeacherController.h"
#include "member/Coop_BrandPavilionController.h"
#include "orders/OrdersScreens.h"
#include "orders/SetCityController.h"
#include "platform/kits/FakePositionSource.h"
#include "platform/maps/FakeReverseGeocoder.h"
#include "platform/maps/MapServices.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/member/CoopFormFiller.h"
#include "tests/member/MemberFixture.h"
#include "tests/support/InkProbe.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/UiProbe.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace CoopFormFiller;

namespace {
using Make = std::function<Coop_ApplyForm *()>;

// Built once and shared. Each call of a maker makes a new form, which belongs to whoever pushes or
// holds it.
const QHash<QString, Make> &makers()
{
    static const QHash<QString, Make> all{
        {QStringLiteral("agent"), [] { return new Coop_AgentController; }},
        {QStringLiteral("activity"), [] { return new Coop_ActivityApplyController; }},
        {QStringLiteral("teacher"), [] { return new Coop_ApplyTeacherController; }},
        {QStringLiteral("hall"), [] { return new Coop_BrandPavilionController; }},
    };
    return all;
}

// The submission path per kind; sent and lastSent look requests up by it.
const QHash<QString, QString> &paths()
{
    static const QHash<QString, QString> all{
        {QStringLiteral("agent"), QStringLiteral("shop/agent/agentSign.html")},
        {QStringLiteral("activity"), QStringLiteral("shop/activity/activitySign.html")},
        {QStringLiteral("teacher"), QStringLiteral("shop/teacher/teacherSign.html")},
        {QStringLiteral("hall"), QStringLiteral("shop/brand/BrandSign.html")},
    };
    return all;
}

// A 40x40 image of one colour, so a test can tell which picked image a slot shows by one pixel.
QImage photo(const QColor &colour)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// count services, all choosable. Ids run from id1 while names and icons start at 0, so the label
// of service i reads 服务i.
QByteArray servicesAnswer(int count)
{
    QVariantList services;
    for (int i = 0; i < count; ++i)
        services.append(QVariantMap{{"id", QStringLiteral("id%1").arg(i + 1)},
                                    {"name", QStringLiteral("服务%1").arg(i)},
                                    {"imgUrl", QStringLiteral("upload/s%1.png").arg(i)},
                                    {"checkImgUrl", QStringLiteral("upload/s%1c.png").arg(i)}});
    return serverAnswer(services);
}

// The rows the list picker shows marked, as "1,3".
QString checkedRows(ShowCustomView *picker)
{
    QStringList rows;
    // Marked row indexes joined by commas; a list with no marked rows gives an empty string.
    for (int row = 0; row < picker->dataSource().size(); ++row) {
        if (picker->isRowChecked(row))
            rows.append(QString::number(row));
    }
    return rows.join(QLatin1Char(','));
}

// Captures the console while it lives.
class LogCapture {
public:
    // Clears earlier lines and installs the handler, keeping the previous handler to restore in
    // the destructor. The lines are static, so only one capture should live at a time.
    LogCapture() { s_lines.clear(); s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    QString text() const { return s_lines.join(QLatin1Char('\n')); }

private:
    // Every message type is kept and none is passed on to the previous handler, so the console
    // stays silent while a capture lives.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines.append(message); }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};
} // namespace

// The four cooperation forms: the order of their checks, the exact requests, the photo slots,
// the submission, the lists, the dates and the position.
class TestCoopForms : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Installed fresh in each init; tests push fixes and failures into it and read how many
    // updates are running.
    FakePositionSource *gps = nullptr;

    template <typename T = Coop_ApplyForm>
    T *open(const QString &kind)
    {
        // A kind that is not in makers must not be passed; every test uses one of the four names.
        Coop_ApplyForm *form = makers().value(kind)();
        env->navigation()->pushViewController(form, false);
        // Null when the form is not of type T.
        return qobject_cast<T *>(form);
    }

    int sent(const QString &kind) const { return int(env->server().requests(paths().value(kind)).size()); }
    QVariantMap lastSent(const QString &kind) const { return env->server().lastRequest(paths().value(kind)).v.toMap(); }

private Q_SLOTS:
    void initTestCase()
    {
        OrdersScreens::registerMakers();
    }
    void init()
    {
        // The services grid's columns are worked out on a 320-point phone.
        const bool narrow = QTest::currentTestFunction() == QLatin1String("servicesGrid");
        // Every other test takes the environment's default size.
        env = std::make_unique<TestEnvironment>(narrow ? QSize(320, 568) : QSize());
        // The test clock starts on a fixed day, so date bounds and ages are worked out from it.
        env->clock().advance(QDateTime(QDate(2026, 6, 14), QTime(10, 0)).toMSecsSinceEpoch());
        MemberFixture::signIn();
        serveLists(env->server());
        // Installed after sign-in, so each form that asks for a position gets this fake source.
        gps = FakePositionSource::install();
    }

    void cleanup()
    {
        // Camera availability is a static override, so it is reset before the next test.
        ImagePicker::overrideCameraAvailability(std::nullopt);
        env.reset();
    }

    // One table for every form: the field left out names the prompt shown; nothing is sent.
    void checks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("skip");
        QTest::addColumn<QVariantMap>("typedOver");
        QTest::addColumn<bool>("untick");
        QTest::addColumn<QString>("prompt");
        for (const QString &kind : {QStringLiteral("agent"), QStringLiteral("activity"), QStringLiteral("teacher"),
                                    QStringLiteral("hall")}) {
            // A form is built only to read its field list and is deleted again by unique_ptr when
            // the kind's rows are done.
            std::unique_ptr<Coop_ApplyForm> form(makers().value(kind)());
            QStringList all;
            QString first;
            for (const Coop_ApplyForm::Field &field : form->form().fields) {
                all.append(field.name);
                // Fields without a prompt, and Own fields, get no row of their own; the hall's Own
                // fields have rows written out below.
                if (field.prompt.isEmpty() || field.input == Coop_ApplyForm::Input::Own)
                    continue;
                // The empty-form row expects the first prompt in field order, since the checks
                // stop at the first missing field.
                if (first.isEmpty())
                    first = field.prompt;
                QTest::addRow("%s %s", qPrintable(kind), qPrintable(field.name))
                    << kind << QStringList{field.name} << QVariantMap() << false << field.prompt;
            }
            QTest::addRow("%s empty form", qPrintable(kind)) << kind << all << QVariantMap() << false << first;
            // Spaces in the name pass the checks, and the form is sent.
            QTest::addRow("%s spaces pass", qPrintable(kind))
                << kind << QStringList() << QVariantMap{{"name", "   "}} << false << QString();
            // Only forms with an agreement box get an unticked-agreement row.
            if (form->form().agreement) {
                QTest::addRow("%s agreement", qPrintable(kind)) << kind << QStringList() << QVariantMap() << true
                                                               << Coop_ApplyForm::kAgreementPrompt;
            }
        }
        const QString idPrompt = QStringLiteral("身份证号为15或18位数");
        // IDs of 15 and 18 digits pass; 14, 16, 17 and 19 digits show the length prompt, and so
        // does an empty ID.
        for (int length : {14, 15, 16, 17, 18, 19})
            QTest::addRow("teacher ID of %d", length) << QStringLiteral("teacher") << QStringList()
                                                      << QVariantMap{{"idCard", QString(length, QLatin1Char('1'))}} << false
                                                      << (length == 15 || length == 18 ? QString() : idPrompt);
        QTest::newRow("teacher ID empty") << QStringLiteral("teacher") << QStringList() << QVariantMap{{"idCard", ""}}
                                          << false << idPrompt;
        // With both skipped the e-mail prompt shows, so e-mail is checked before phone.
        QTest::newRow("teacher e-mail before phone")
            << QStringLiteral("teacher") << QStringList{"email", "phone"} << QVariantMap() << false
            << QStringLiteral("请填写电子邮箱");
        // With the back ID photo missing and the agreement unticked, the photo prompt shows, so
        // the agreement is checked after the photos.
        QTest::newRow("teacher agreement after photos")
            << QStringLiteral("teacher") << QStringList{"fmSFZImageButton"} << QVariantMap() << true
            << QStringLiteral("请选择身份证反面照片");
        // The activity cover photo is optional: the form is sent without it.
        QTest::newRow("activity without cover") << QStringLiteral("activity") << QStringList{"hbfmButton"} << QVariantMap()
                                                << false << QString();
        // All six inside photos missing gives the at-least-one prompt.
        QTest::newRow("hall no inside photo")
            << QStringLiteral("hall")
            << QStringList{"dnImageButton1", "dnImageButton2", "dnImageButton3", "dnImageButton4", "dnImageButton5", "dnImageButton6"}
            << QVariantMap() << false << QStringLiteral("请添加至少一张店内照片");
        QTest::newRow("hall no service") << QStringLiteral("hall") << QStringList{"serviceView"} << QVariantMap() << false
                                         << QStringLiteral("请选择服务项目");
    }
    void checks()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, skip);
        QFETCH(QVariantMap, typedOver);
        QFETCH(bool, untick);
        QFETCH(QString, prompt);
        // Answered with code 200, so a form that passes every check can be counted as sent.
        env->server().reply(paths().value(kind), MemberFixture::answer(QStringLiteral("200")));
        Coop_ApplyForm *form = open(kind);
        QVERIFY(fill(*env, form, skip));
        // Fields shown with a start value count as missing once emptied.
        for (const QString &name : skip) {
            if (QLineEdit *line = form->field(name))
                line->clear();
        }
        // typedOver values replace what fill typed, e.g. "   " for the name.
        for (auto it = typedOver.cbegin(); it != typedOver.cend(); ++it)
            form->field(it.key())->setText(it.value().toString());
        if (untick) {
            // fill leaves the agreement ticked; one tap on the box unticks it.
            UiProbe::tap(form->agreementBox());
            QVERIFY(!form->isAgreed());
        }
        UiProbe::tap(form->submitButton());
        if (prompt.isEmpty()) {
            // An empty prompt means every check passed; the request is awaited for up to
            // kAnswerMs.
            QTRY_COMPARE_WITH_TIMEOUT(sent(kind), 1, kAnswerMs);
            return;
        }
        QCOMPARE(UiProbe::noticeText(), prompt);
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("prompt"));
        // A short wait lets any request that did go out be counted before the check for none.
        QTest::qWait(30);
        QCOMPARE(sent(kind), 0);
    }

    void failedUploadCountsAsMissing()
    {
        auto *form = open<Coop_AgentController>(QStringLiteral("agent"));
        // The back ID slot is left empty for the refused upload that follows.
        QVERIFY(fill(*env, form, {"fmIDCardImageButton"}));
        env->server().forget(kUpload);
        env->server().reply(kUpload, R"({"success":"0"})");
        // Saved into the back slot with the refused answer queued, so the slot stays empty and the
        // failure notice shows.
        form->saveImage(photo(Qt::red), Coop_AgentController::kBackSlot);
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("图片上传失败"));
        UiProbe::tap(form->submitButton());
        // Shown once the failure has been read.
        env->clock().advance(NoticeHUD::selfHideDelay(QStringLiteral("图片上传失败")));
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("请选择身份证反面照片"));
    }

    void requests_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("skip");
        QTest::addColumn<QVariantMap>("expected");
        const QString id = MemberFixture::kMemberId;
        // Exact request maps. Typed values are v_<name>; the rest are the filler's picks, its
        // dates, the city 340100 in province 340000 and photo paths upload/<name>.png.
        QTest::newRow("agent") << QStringLiteral("agent") << QStringList()
                               << QVariantMap{{"memberId", id},
                                              {"areProvinceId", "340000"},
                                              {"areCityId", "340100"},
                                              {"memberName", "v_name"},
                                              {"cardId", kIdNumber},
                                              {"idRight", "upload/zmIDCardImageButton.png"},
                                              {"idLeft", "upload/fmIDCardImageButton.png"},
                                              {"contactsMode", "v_phone"},
                                              {"gender", "1"},
                                              {"account", "v_settlementAccount"},
                                              {"accountName", "v_accountName"},
                                              {"email", "v_email"},
                                              {"born", "1990-06-15"}};
        const QVariantMap activity{{"memberId", id},
                                   {"name", "v_name"},
                                   {"playTypeId", "1"},
                                   {"address", "v_addr"},
                                   {"faceFlag", "1"},
                                   {"applyUnitName", "v_applyUnit"},
                                   {"beginSignTime", "2026-07-01"},
                                   {"endSignTime", "2026-07-20"},
                                   {"contacts", "v_contact"},
                                   {"contactsMode", "v_phone"},
                                   {"email", "v_email"},
                                   {"headUrl", "upload/hbfmButton.png"},
                                   {"posterUrl", "upload/hbButton.png"}};
        QTest::newRow("activity") << QStringLiteral("activity") << QStringList() << activity;
        // Without the cover the request still carries headUrl, as an empty string.
        QVariantMap noCover = activity;
        noCover.insert(QStringLiteral("headUrl"), QString());
        QTest::newRow("activity without cover") << QStringLiteral("activity") << QStringList{"hbfmButton"} << noCover;
        QTest::newRow("teacher") << QStringLiteral("teacher") << QStringList()
                                 << QVariantMap{{"memberId", id},
                                                {"head", "upload/headImageButton.png"},
                                                {"cardId", kIdNumber},
                                                {"cardPosi", "upload/zmSFZImageButton.png"},
                                                {"cardSide", "upload/fmSFZImageButton.png"},
                                                {"gender", "1"},
                                                {"teacherBorn", "1990-06-15"},
                                                {"levelId", "1"},
                                                {"unitName", "v_institutions"},
                                                {"teacherSkills", "斗地主"},
                                                {"wxNumber", "v_wechat"},
                                                {"email", "v_email"},
                                                {"mobile", "v_phone"},
                                                {"present", "v_personalDetail"},
                                                {"memFlag", "1"},
                                                {"areProvinceId", "340000"},
                                                {"areCityId", "340100"},
                                                {"xpoint", "0"},
                                                {"ypoint", "0"},
                                                {"name", "v_name"}};
        // businessTime comes from the start values the hall's pickers show, which fill leaves
        // untouched. brandService lists the ids of the first and third services.
        const QVariantMap hall{{"memberId", id},
                               {"name", "v_name"},
                               {"brandDesc", "v_Introduction"},
                               {"address", "v_addr"},
                               {"businessTime", "08:00-18:00"},
                               {"brandTypeId", "6"},
                               {"xpoint", "0"},
                               {"ypoint", "0"},
                               {"mobile", "v_phone"},
                               {"landline", "v_tel"},
                               {"email", "v_email"},
                               {"frontDoor", "upload/mdButton.png"},
                               {"storePhoto", "upload/dnImageButton1.png,upload/dnImageButton2.png,upload/dnImageButton3.png,"
                                              "upload/dnImageButton4.png,upload/dnImageButton5.png,upload/dnImageButton6.png"},
                               {"licence", "upload/yyzzButton.png"},
                               {"cardPosi", "upload/zmFRButton.png"},
                               {"cardSide", "upload/fmFRButton.png"},
                               {"legalPerson", "v_personalName"},
                               {"brandService", "id1,id3"}};
        QTest::newRow("hall") << QStringLiteral("hall") << QStringList() << hall;
        // Inside photos are joined with commas in slot order and empty slots are left out. Slot 3
        // alone gives one path; slots 1 and 4 give two.
        QVariantMap third = hall;
        third.insert(QStringLiteral("storePhoto"), QStringLiteral("upload/dnImageButton3.png"));
        QTest::newRow("hall inside photo 3")
            << QStringLiteral("hall")
            << QStringList{"dnImageButton1", "dnImageButton2", "dnImageButton4", "dnImageButton5", "dnImageButton6"} << third;
        QVariantMap firstFourth = hall;
        firstFourth.insert(QStringLiteral("storePhoto"), QStringLiteral("upload/dnImageButton1.png,upload/dnImageButton4.png"));
        QTest::newRow("hall inside photos 1 and 4")
            << QStringLiteral("hall")
            << QStringList{"dnImageButton2", "dnImageButton3", "dnImageButton5", "dnImageButton6"} << firstFourth;
    }
    void requests()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, skip);
        QFETCH(QVariantMap, expected);
        env->server().reply(paths().value(kind), MemberFixture::answer(QStringLiteral("200")));
        Coop_ApplyForm *form = open(kind);
        QVERIFY(fill(*env, form, skip));
        UiProbe::tap(form->submitButton());
        // A blocking HUD without a caption while the answer is out.
        QCOMPARE(UiProbe::waitingHints(form->view()), QStringList{QString()});
        QTRY_COMPARE(sent(kind), 1);
        // The whole map must match, so any extra or missing key fails the row.
        QCOMPARE(lastSent(kind), expected);
    }

    void positionInTheRequest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("xpoint");
        QTest::addColumn<QString>("ypoint");
        // The teacher's "xpoint" is the latitude, the hall's the longitude.
        QTest::newRow("teacher") << QStringLiteral("teacher") << QStringLiteral("31.82000000") << QStringLiteral("117.23000000");
        QTest::newRow("hall") << QStringLiteral("hall") << QStringLiteral("117.23000000") << QStringLiteral("31.82000000");
    }
    // xpoint and ypoint come from the first fix, written with eight decimals.
    void positionInTheRequest()
    {
        QFETCH(QString, kind);
        QFETCH(QString, xpoint);
        QFETCH(QString, ypoint);
        env->server().reply(paths().value(kind), MemberFixture::answer(QStringLiteral("200")));
        Coop_ApplyForm *form = open(kind);
        // The form starts position updates as soon as it opens.
        QTRY_COMPARE(gps->updatingCount(), 1);
        gps->pushFix(QGeoCoordinate(31.82, 117.23));
        // Only the first fix is taken: the source stops.
        QTRY_COMPARE(gps->updatingCount(), 0);
        // This fix comes after the stop and must not change the request.
        gps->pushFix(QGeoCoordinate(30.0, 120.0));
        QVERIFY(fill(*env, form));
        UiProbe::tap(form->submitButton());
        QTRY_COMPARE(sent(kind), 1);
        QCOMPARE(lastSent(kind).value(QStringLiteral("xpoint")).toString(), xpoint);
        QCOMPARE(lastSent(kind).value(QStringLiteral("ypoint")).toString(), ypoint);
    }

    void teacherLocationFailures()
    {
        // For the teacher a failed update shows 定位失败 with the error image and keeps updates
        // running.
        auto *form = open<Coop_ApplyTeacherController>(QStringLiteral("teacher"));
        QTRY_COMPARE(gps->updatingCount(), 1);
        gps->pushFailure(QGeoPositionInfoSource::UpdateTimeoutError);
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("定位失败"));
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
        // Updates go on: the next failure is shown again, a later fix still counts.
        env->clock().advance(10000);
        QTRY_VERIFY(!UiProbe::noticeShown());
        gps->pushFailure(QGeoPositionInfoSource::UpdateTimeoutError);
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("定位失败"));
        // Failures leave the latitude at "0" until a fix comes.
        QCOMPARE(form->latitude(), QStringLiteral("0"));
        gps->pushFix(QGeoCoordinate(31.82, 117.23));
        QTRY_COMPARE(form->latitude(), QStringLiteral("31.82000000"));
    }

    void hallPositionLatestWins()
    {
        // The fake geocoder replaces the map services' reverse geocoder, so the place for a fix is
        // answered by hand.
        auto *geocoder = new FakeReverseGeocoder;
        MapServices::shared()->setReverseGeocoder(geocoder);
        auto *form = open<Coop_BrandPavilionController>(QStringLiteral("hall"));
        QTRY_COMPARE(gps->updatingCount(), 1);
        // A failure is silent and stops the updates.
        gps->pushFailure(QGeoPositionInfoSource::UpdateTimeoutError);
        QTRY_COMPARE(gps->updatingCount(), 0);
        QVERIFY(!UiProbe::noticeShown());
        QCOMPARE(form->longitude(), QStringLiteral("0"));

        // Map pick, as the page gave it; the address shows in the address view.
        form->callBackMapWebViewRetuanAddr({QStringLiteral("包河区徽州大道"), QStringLiteral("31.8"), QStringLiteral("117.3")});
        // A map pick sets latitude and longitude from the record's second and third values, as
        // given.
        QCOMPARE(form->latitude(), QStringLiteral("31.8"));
        QCOMPARE(form->longitude(), QStringLiteral("117.3"));
        QCOMPARE(form->textView(QStringLiteral("addrTV"))->text(), QStringLiteral("包河区徽州大道"));

        // The one-shot fix after it wins, once its place is known.
        form->getLocationMethod();
        // getLocationMethod starts a new round of updates after the earlier failure stopped them.
        QTRY_COMPARE(gps->updatingCount(), 1);
        gps->pushFix(QGeoCoordinate(31.82, 117.23));
        QTRY_COMPARE(geocoder->pendingCount(), 1);
        // One placemark is given as the fix's place.
        QVERIFY(geocoder->answer({Placemark{QStringLiteral("庐州牌友会所"), QStringLiteral("合肥市"), {}}}));
        QTRY_COMPARE(form->latitude(), QStringLiteral("31.82000000"));
        QCOMPARE(form->longitude(), QStringLiteral("117.23000000"));

        // A map record without a coordinate fails the first check.
        form->callBackMapWebViewRetuanAddr({QStringLiteral("无坐标"), QString(), QStringLiteral("117.3")});
        // The form is not filled; the missing coordinate is reported before any empty field.
        UiProbe::tap(form->submitButton());
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("获取位置失败"));
    }

    void hallFixAfterMapPick()
    {
        // A fix that comes after a map pick replaces the picked coordinates.
        auto *form = open<Coop_BrandPavilionController>(QStringLiteral("hall"));
        QTRY_COMPARE(gps->updatingCount(), 1);
        form->callBackMapWebViewRetuanAddr({QStringLiteral("地图上的点"), QStringLiteral("31.8"), QStringLiteral("117.3")});
        gps->pushFix(QGeoCoordinate(31.82, 117.23));
        QTRY_COMPARE(form->latitude(), QStringLiteral("31.82000000"));
        QCOMPARE(form->longitude(), QStringLiteral("117.23000000"));
    }

    // Uploads: only "success" "1" fills the slot; every failure leaves it as it was.
    void uploads_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("path");
        // Only the "stored" row changes the slot; the other rows expect the earlier path.
        QTest::newRow("stored") << uploadAnswer(QStringLiteral("upload/new.png")) << 200 << QStringLiteral("upload/new.png");
        QTest::newRow("refused") << QByteArray(R"({"success":"0","url":"upload/x.png"})") << 200 << QStringLiteral("upload/old.png");
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << QStringLiteral("upload/old.png");
        QTest::newRow("transport") << QByteArray("{}") << 500 << QStringLiteral("upload/old.png");
    }
    void uploads()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, path);
        auto *form = open<Coop_AgentController>(QStringLiteral("agent"));
        // The slot first holds upload/old.png, so a failure can be seen to keep it.
        QVERIFY(upload(*env, form, Coop_AgentController::kFrontSlot, QStringLiteral("upload/old.png")));
        // The icon is kept to compare after a failed upload.
        const QImage before = form->slotButton(Coop_AgentController::kFrontSlot)->icon().pixmap(20).toImage();
        env->server().forget(kUpload);
        env->server().reply(kUpload, body, status);

        // The sheet, the editing picker, then the upload half a second later, with no HUD.
        UiProbe::tap(form->slotButton(Coop_AgentController::kFrontSlot));
        ActionSheet *sheet = UiProbe::actionSheet();
        QVERIFY(sheet);
        // The photo sheet carries the forms' shared photo-sheet tag.
        QCOMPARE(sheet->tag(), Coop_ApplyForm::kPhotoSheetTag);
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("从相册选择")));
        auto *picker = qobject_cast<ImagePicker *>(env->navigation()->presentedViewController());
        QVERIFY(picker);
        // The album picker opens in editing mode, so the picked image is cropped before use.
        QVERIFY(picker->allowsEditing());
        // The blue image is picked and its crop confirmed.
        picker->pickImages({photo(Qt::blue)});
        picker->confirmCrop();
        // The upload starts 500 ms after the crop: at 499 only the earlier upload is counted, and
        // one more millisecond sends the second.
        env->clock().advance(499);
        QTest::qWait(30);
        QCOMPARE(env->server().requests(kUpload).size(), 1);
        env->clock().advance(1);
        QTRY_COMPARE(env->server().requests(kUpload).size(), 2);
        // A photo upload shows no waiting HUD on the form.
        QCOMPARE(UiProbe::waitingHints(form->view()), QStringList());
        const bool stored = QTest::currentDataTag() == QLatin1String("stored");
        if (stored) {
            QTRY_COMPARE(form->slotPath(Coop_AgentController::kFrontSlot), path);
            const QImage shown = form->slotButton(Coop_AgentController::kFrontSlot)->icon().pixmap(20).toImage();
            // The new icon's centre pixel is the picked blue.
            QCOMPARE(shown.pixel(10, 10), qRgb(0, 0, 255));
        } else {
            QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("图片上传失败"));
            QCOMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
            // A failed upload keeps both the old path and the old icon.
            QCOMPARE(form->slotPath(Coop_AgentController::kFrontSlot), path);
            QCOMPARE(form->slotButton(Coop_AgentController::kFrontSlot)->icon().pixmap(20).toImage(), before);
        }
    }

    void noCameraAndCancel()
    {
        // With no camera, 拍照 shows a toast and presents no picker.
        ImagePicker::overrideCameraAvailability(false);
        auto *form = open<Coop_AgentController>(QStringLiteral("agent"));
        UiProbe::tap(form->slotButton(Coop_AgentController::kFrontSlot));
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("拍照")));
        QCOMPARE(UiProbe::toastText(), QStringLiteral("该设备没有摄像头"));
        QVERIFY(!env->navigation()->presentedViewController());
        // Cancel presents nothing either, and no upload is sent.
        UiProbe::tap(form->slotButton(Coop_AgentController::kFrontSlot));
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("取消")));
        QVERIFY(!env->navigation()->presentedViewController());
        QTest::qWait(30);
        QCOMPARE(env->server().requests(kUpload).size(), 0);
    }

    void answersFillTheSlotTheyWerePickedFor()
    {
        auto *form = open<Coop_AgentController>(QStringLiteral("agent"));
        // The first answer comes last.
        env->server().reply(kUpload, uploadAnswer(QStringLiteral("upload/front.png")), 200, 400);
        env->server().reply(kUpload, uploadAnswer(QStringLiteral("upload/back.png")));
        // Each slot's sheet closes as its picture comes (the picker's answer stands in here).
        UiProbe::tap(form->slotButton(Coop_AgentController::kFrontSlot));
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("取消")));
        form->saveImage(photo(Qt::red), Coop_AgentController::kFrontSlot);
        QTRY_COMPARE(env->server().requests(kUpload).size(), 1);
        UiProbe::tap(form->slotButton(Coop_AgentController::kBackSlot));
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("取消")));
        form->saveImage(photo(Qt::blue), Coop_AgentController::kBackSlot);
        QTRY_COMPARE(form->slotPath(Coop_AgentController::kBackSlot), QStringLiteral("upload/back.png"));
        // Each late answer fills the slot it was picked for, not the slot picked last.
        QTRY_COMPARE(form->slotPath(Coop_AgentController::kFrontSlot), QStringLiteral("upload/front.png"));
        QCOMPARE(form->slotPath(Coop_AgentController::kBackSlot), QStringLiteral("upload/back.png"));
    }

    void anAnswerAfterCloseFillsNothing()
    {
        auto *form = open<Coop_AgentController>(QStringLiteral("agent"));
        // The held value keeps the form readable after it is popped.
        const auto keep = form->hold();
        env->server().reply(kUpload, uploadAnswer(QStringLiteral("upload/late.png")), 200, 200);
        form->saveImage(photo(Qt::red), Coop_AgentController::kFrontSlot);
        QTRY_COMPARE(env->server().requests(kUpload).size(), 1);
        // The form is popped while the 200 ms answer is out; once the answer is in, the slot stays
        // empty.
        env->navigation()->popViewControllerAnimated(false);
        QTest::qWait(400);
        QCOMPARE(form->slotPath(Coop_AgentController::kFrontSlot), QString());
    }

    void submission_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("toast");
        // Only code 200 closes the form. Another code toasts the server's info; a body that is not
        // JSON, or a 502, toasts some text.
        QTest::newRow("200") << MemberFixture::answer(QStringLiteral("200")) << 200 << true << QString();
        QTest::newRow("other code") << MemberFixture::answer(QStringLiteral("300"), {}, QStringLiteral("已经申请过"))
                                    << 200 << false << QStringLiteral("已经申请过");
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << false << QString();
        QTest::newRow("transport") << QByteArray("{}") << 502 << false << QString();
    }
    void submission()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, closes);
        QFETCH(QString, toast);
        const QString kind = QStringLiteral("hall");
        // Answered after 200 ms, so more taps fall while the request is out.
        env->server().reply(paths().value(kind), body, status, 200);
        // QPointer, because a form that closes may be deleted; the checks that follow accept a
        // null form.
        QPointer<Coop_ApplyForm> form = open(kind);
        QVERIFY(fill(*env, form));
        // The button is scrolled into view so the tap lands on it.
        form->scrollView()->ensureWidgetVisible(form->submitButton());
        UiProbe::tap(form->submitButton());
        QCOMPARE(UiProbe::waitingHints(form->view()), QStringList{QString()});
        // The waiting HUD takes the second tap.
        UiProbe::tapCovered(form->submitButton());
        // A direct call while the request is out must send nothing either: one request in all.
        form->submitButtonClick();
        QTRY_VERIFY(!form || UiProbe::waitingHints(form->view()).isEmpty());
        QTRY_VERIFY(!form || env->navigation()->topViewController() != form || !closes);
        QCOMPARE(sent(kind), 1);
        if (closes) {
            QCOMPARE(UiProbe::noticeText(), QStringLiteral("牌馆入驻成功"));
            QCOMPARE(UiProbe::noticeImage(), QStringLiteral("success"));
            QVERIFY(!form || env->navigation()->topViewController() != form);
            return;
        }
        // The form stays on top after a failed submission.
        QVERIFY(env->navigation()->topViewController() == form);
        QTRY_VERIFY(!UiProbe::toastText().isEmpty());
        if (!toast.isEmpty())
            QCOMPARE(UiProbe::toastText(), toast);
        // Everything stays filled: a second try sends again.
        QCOMPARE(form->field(QStringLiteral("name"))->text(), QStringLiteral("v_name"));
        UiProbe::tap(form->submitButton());
        QTRY_COMPARE(sent(kind), 2);
    }

    void teacherLogHoldsNoPrivateData()
    {
        env->server().reply(paths().value(QStringLiteral("teacher")), MemberFixture::answer(QStringLiteral("200")));
        auto *form = open<Coop_ApplyTeacherController>(QStringLiteral("teacher"));
        QVERIFY(fill(*env, form));
        // The capture starts after fill, so only the logging of the submission is checked.
        LogCapture log;
        UiProbe::tap(form->submitButton());
        QTRY_COMPARE(sent(QStringLiteral("teacher")), 1);
        // The request dictionary is logged without personal fields: the ID number, phone, v_wechat
        // and e-mail must not appear, while the institution name does.
        QVERIFY(log.text().contains(QLatin1String("===dic:")));
        for (const QString &secret : {kIdNumber, QStringLiteral("v_phone"), QStringLiteral("v_wechat"), QStringLiteral("v_email")})
            QVERIFY2(!log.text().contains(secret), qPrintable(secret));
        QVERIFY(log.text().contains(QLatin1String("v_institutions")));
    }

    void picksOutsideTheListAreIgnored()
    {
        auto *form = open(QStringLiteral("agent"));
        // Row 1 of list 120 puts 男 in sex, kept as "1".
        QVERIFY(choose(form, 120, 1));
        QCOMPARE(form->field(QStringLiteral("sex"))->text(), QStringLiteral("男"));
        // The shared picker's tag is set by hand. Answers past the two rows, negative, empty or
        // not a number change nothing.
        ShowCustomView::shareInstance()->setTag(120);
        for (const QString &answer : {QStringLiteral("2"), QStringLiteral("-1"), QStringLiteral(""), QStringLiteral("x")})
            form->callBackShowCustomViewSelectItems(answer);
        QCOMPARE(form->field(QStringLiteral("sex"))->text(), QStringLiteral("男"));
        QCOMPARE(form->kept(QStringLiteral("sex")), QStringLiteral("1"));
        // Another form's tag changes nothing.
        ShowCustomView::shareInstance()->setTag(999);
        form->callBackShowCustomViewSelectItems(QStringLiteral("0"));
        QCOMPARE(form->field(QStringLiteral("sex"))->text(), QStringLiteral("男"));
    }

    void pickerFieldsTakeNoTyping()
    {
        auto *form = open(QStringLiteral("hall"));
        // These tags refuse editing, while field 200 takes typing.
        for (int tag : {120, 180, 181, 210})
            QVERIFY(!form->textFieldShouldBeginEditing(tag));
        QVERIFY(form->textFieldShouldBeginEditing(200));
        QLineEdit *account = form->field(QStringLiteral("accountType"));
        QCOMPARE(ViewTag::tag(account), 210);
        // The account-type field is read-only, so typed keys are dropped even though it has number
        // hints.
        QCOMPARE(account->inputMethodHints(), Qt::ImhFormattedNumbersOnly);
        QVERIFY(account->isReadOnly());
        QTest::keyClicks(account, QStringLiteral("abc"));
        QCOMPARE(account->text(), QString());
        QLineEdit *settlement = form->field(QStringLiteral("jiesuanAccount"));
        QVERIFY(!settlement->isReadOnly());
        QCOMPARE(form->field(QStringLiteral("phone"))->inputMethodHints(), Qt::ImhDialableCharactersOnly);
        QCOMPARE(form->field(QStringLiteral("email"))->inputMethodHints(), Qt::ImhEmailCharactersOnly);
    }

    void typedFieldsTakeWhatTheyHold_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // 牌龄 keeps digits only: "a1b2-" becomes "12".
        QTest::newRow("名师申请 牌龄") << QStringLiteral("teacher") << QStringLiteral("cardYear") << QStringLiteral("a1b2-")
                                   << QStringLiteral("12");
        // A phone field keeps digits and "-": "tel:0551-62345678ext" becomes "0551-62345678".
        QTest::newRow("名师申请 联系电话") << QStringLiteral("teacher") << QStringLiteral("phone")
                                     << QStringLiteral("tel:0551-62345678ext") << QStringLiteral("0551-62345678");
        QTest::newRow("活动申请 手机号码") << QStringLiteral("activity") << QStringLiteral("phone")
                                     << QStringLiteral("+86x138 0000 0000") << QStringLiteral("+8613800000000");
        QTest::newRow("区域代理 手机号码") << QStringLiteral("agent") << QStringLiteral("phone") << QStringLiteral("abc13800000000")
                                     << QStringLiteral("13800000000");
        // A settlement account keeps digits only: "6222 02ab 0201-" becomes "6222020201".
        QTest::newRow("区域代理 结算账号") << QStringLiteral("agent") << QStringLiteral("settlementAccount")
                                     << QStringLiteral("6222 02ab 0201-") << QStringLiteral("6222020201");
        // "+0551-6234abc+" keeps "+0551-6234": only a leading plus stays, so the trailing one is
        // dropped.
        QTest::newRow("牌馆入驻 座机号码") << QStringLiteral("hall") << QStringLiteral("tel") << QStringLiteral("+0551-6234abc+")
                                     << QStringLiteral("+0551-6234");
    }

    // A field for a number keeps, of what is typed on a desktop keyboard, only what its phone
    // keyboard types: digits, and for a phone number a leading "+" and "-".
    void typedFieldsTakeWhatTheyHold()
    {
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        auto *form = open(kind);
        QLineEdit *line = form->field(field);
        QVERIFY(line);
        // Typing goes to the focused field of the active window.
        env->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
        QVERIFY(UiProbe::tap(line));
        QVERIFY(line->hasFocus());
        QTest::keyClicks(line, typed);
        QCOMPARE(line->text(), kept);
    }

    void preselects_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("choose");
        QTest::addColumn<QString>("after");
        // before and after are the marked rows, as "1,3". An empty string means nothing is marked;
        // skills and activity type show no mark even after a pick.
        QTest::newRow("agent gender") << QStringLiteral("agent") << 120 << QStringLiteral("0") << 1 << QStringLiteral("1");
        QTest::newRow("teacher gender") << QStringLiteral("teacher") << 110 << QStringLiteral("0") << 1 << QStringLiteral("1");
        QTest::newRow("teacher skills") << QStringLiteral("teacher") << 160 << QString() << 1 << QString();
        QTest::newRow("teacher rating") << QStringLiteral("teacher") << 170 << QStringLiteral("0") << 2 << QStringLiteral("2");
        QTest::newRow("activity type") << QStringLiteral("activity") << 120 << QString() << 1 << QString();
        // The hall's start list opens with row 7 marked; picking row 9 moves the mark.
        QTest::newRow("hall start") << QStringLiteral("hall") << 180 << QStringLiteral("7") << 9 << QStringLiteral("9");
    }
    void preselects()
    {
        QFETCH(QString, kind);
        QFETCH(int, tag);
        QFETCH(QString, before);
        QFETCH(int, choose);
        QFETCH(QString, after);
        Coop_ApplyForm *form = open(kind);
        ShowCustomView *picker = ShowCustomView::shareInstance();
        UiProbe::tap(pickerField(form, tag));
        QTRY_VERIFY(picker->isShown());
        QCOMPARE(checkedRows(picker), before);
        // Hidden before choose, which opens the list again itself.
        picker->hideByAnimaDefault();
        QVERIFY(CoopFormFiller::choose(form, tag, choose));
        UiProbe::tap(pickerField(form, tag));
        QVERIFY(picker->isShown());
        QCOMPARE(checkedRows(picker), after);
        picker->hideByAnimaDefault();
    }

    void firstGenderIsFemale()
    {
        Coop_ApplyForm *form = open(QStringLiteral("agent"));
        UiProbe::tap(pickerField(form, 120));
        ShowCustomView *picker = ShowCustomView::shareInstance();
        QVERIFY(picker->isShown());
        QCOMPARE(picker->viewTitle(), QStringLiteral("选择性别"));
        // Row 0 is 女 and is marked before any pick.
        QCOMPARE(picker->dataSource().value(0).toString(), QStringLiteral("女"));
        QVERIFY(picker->isRowChecked(0));
    }

    void serverListsFetchedOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("path");
        QTest::newRow("skills") << QStringLiteral("teacher") << 160 << kSkills;
        QTest::newRow("hall types") << QStringLiteral("hall") << 120 << kHallTypes;
    }
    void serverListsFetchedOnce()
    {
        QFETCH(QString, kind);
        QFETCH(int, tag);
        QFETCH(QString, path);
        ShowCustomView *picker = ShowCustomView::shareInstance();
        // A failure asks again at the next tap.
        env->server().forget(path);
        env->server().reply(path, MemberFixture::answer(QStringLiteral("500"), {}, QStringLiteral("稍后再试")));
        Coop_ApplyForm *form = open(kind);
        UiProbe::tap(pickerField(form, tag));
        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("稍后再试"));
        QVERIFY(!picker->isShown());
        // The failing answer is dropped and the good lists served again.
        env->server().forget(path);
        serveLists(env->server());
        QVERIFY(choose(form, tag, 1));
        // Two requests: the failed one and the good one. The next choose reuses the fetched list.
        QCOMPARE(env->server().requests(path).size(), 2);
        QVERIFY(choose(form, tag, 0));
        QCOMPARE(env->server().requests(path).size(), 2);
    }

    void emptyServerListOpensNoPicker()
    {
        // The shared picker would keep the last list it showed.
        Coop_ApplyForm *agent = open(QStringLiteral("agent"));
        UiProbe::tap(pickerField(agent, 120));
        ShowCustomView::shareInstance()->hideByAnimaDefault();
        env->server().forget(kSkills);
        // Code 200 with an empty list, sent as JSON text.
        env->server().reply(kSkills, R"({"code":"200","info":"","data":"[]"})");
        auto *form = open<Coop_ApplyTeacherController>(QStringLiteral("teacher"));
        UiProbe::tap(pickerField(form, Coop_ApplyTeacherController::kSkillsTag));
        QTRY_COMPARE(env->server().requests(kSkills).size(), 1);
        QTest::qWait(50);
        QVERIFY(!ShowCustomView::shareInstance()->isShown());
        // An answer past the list is ignored; the empty list is not asked for again.
        ShowCustomView::shareInstance()->setTag(Coop_ApplyTeacherController::kSkillsTag);
        form->callBackShowCustomViewSelectItems(QStringLiteral("1"));
        QCOMPARE(form->field(QStringLiteral("goodCard"))->text(), QString());
        UiProbe::tap(pickerField(form, Coop_ApplyTeacherController::kSkillsTag));
        QTest::qWait(50);
        QCOMPARE(env->server().requests(kSkills).size(), 1);
        // No skill was chosen, so teacherSkills is empty.
        QCOMPARE(form->requestParameters().value(QStringLiteral("teacherSkills")).toString(), QString());
    }

    void activityDateBounds_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QDate>("minimum");
        QTest::addColumn<QDate>("maximum");
        const QDate today(2026, 6, 14);
        // With the other field empty the range runs from today, the test clock's day, to the far
        // maximum.
        QTest::newRow("begin, no end") << QStringLiteral("beginTime") << QString() << today << QDate(9999, 12, 31);
        // A set end date caps the begin date, and a set begin date raises the end's minimum.
        QTest::newRow("begin, end set") << QStringLiteral("beginTime") << QStringLiteral("2026-07-20") << today
                                        << QDate(2026, 7, 20);
        QTest::newRow("end, no begin") << QStringLiteral("endTime") << QString() << today << QDate(9999, 12, 31);
        QTest::newRow("end, begin set") << QStringLiteral("endTime") << QStringLiteral("2026-07-01") << QDate(2026, 7, 1)
                                        << QDate(9999, 12, 31);
    }
    void activityDateBounds()
    {
        QFETCH(QString, field);
        QFETCH(QString, other);
        QFETCH(QDate, minimum);
        QFETCH(QDate, maximum);
        Coop_ApplyForm *form = open(QStringLiteral("activity"));
        // The other field is set first, so its value bounds this one.
        form->field(field == QLatin1String("beginTime") ? QStringLiteral("endTime") : QStringLiteral("beginTime"))->setText(other);
        UiProbe::tap(form->field(field));
        DatePicker *picker = form->datePopup()->datePicker();
        QCOMPARE(picker->minimumDate(), minimum);
        QCOMPARE(picker->maximumDate(), maximum);
        // Three days past the minimum, confirmed, is written as yyyy-MM-dd.
        picker->setDate(minimum.addDays(3));
        QVERIFY(UiProbe::tapButtonIn(form->datePopup()->box(), QStringLiteral("确认")));
        QCOMPARE(form->field(field)->text(), minimum.addDays(3).toString(QStringLiteral("yyyy-MM-dd")));
    }

    void birthdays()
    {
        Coop_ApplyForm *agent = open(QStringLiteral("agent"));
        UiProbe::tap(agent->field(QStringLiteral("age")));
        // No birthday after today.
        QCOMPARE(agent->datePopup()->datePicker()->maximumDate(), QDate(2026, 6, 14));
        // Cancel leaves the field empty.
        QVERIFY(UiProbe::tapButtonIn(agent->datePopup()->box(), QStringLiteral("取消")));
        QCOMPARE(agent->field(QStringLiteral("age"))->text(), QString());
        QVERIFY(pickDate(agent, QStringLiteral("age"), QDate(2025, 12, 1)));
        // Under a year old shows age "0"; the picked date itself is kept apart as yyyy-MM-dd.
        QCOMPARE(agent->field(QStringLiteral("age"))->text(), QStringLiteral("0"));
        QCOMPARE(agent->kept(QStringLiteral("age")), QStringLiteral("2025-12-01"));
        // The pop-up opens on the last date.
        UiProbe::tap(agent->field(QStringLiteral("age")));
        QCOMPARE(agent->datePopup()->datePicker()->date(), QDate(2025, 12, 1));
        agent->datePopup()->hide();

        Coop_ApplyForm *teacher = open(QStringLiteral("teacher"));
        QVERIFY(pickDate(teacher, QStringLiteral("age"), QDate(1990, 6, 15)));
        // Ages count whole years up to today. A date one day earlier has already had its birthday,
        // so the age rises by one.
        QCOMPARE(teacher->field(QStringLiteral("age"))->text(), QStringLiteral("35"));
        // The same date again leaves the age shown.
        teacher->field(QStringLiteral("age"))->setText(QStringLiteral("shown"));
        QVERIFY(pickDate(teacher, QStringLiteral("age"), QDate(1990, 6, 15)));
        QCOMPARE(teacher->field(QStringLiteral("age"))->text(), QStringLiteral("shown"));
        QVERIFY(pickDate(teacher, QStringLiteral("age"), QDate(1990, 6, 14)));
        QCOMPARE(teacher->field(QStringLiteral("age"))->text(), QStringLiteral("36"));
    }

    void cityPickerGetsTheCityShown()
    {
        Coop_ApplyForm *form = open(QStringLiteral("agent"));
        UiProbe::tap(form->field(QStringLiteral("area")));
        // The city page is popped and answered directly, as in fill.
        env->navigation()->popViewControllerAnimated(false);
        form->SetCityCallBackGetCity({{"id", 340100}, {"name", "合肥"}}, {{"id", 340000}, {"name", "安徽"}});
        QCOMPARE(form->field(QStringLiteral("area"))->text(), QStringLiteral("合肥"));
        UiProbe::tap(form->field(QStringLiteral("area")));
        auto *cities = qobject_cast<SetCityController *>(env->navigation()->topViewController());
        QVERIFY(cities);
        // Reopened, the city page is given the city shown.
        QCOMPARE(cities->defaultCity(), QStringLiteral("合肥"));
    }

    // The services grid: 44-point columns across the area, rows of 59; past two rows the
    // services block grows by 60 a row and every block below it moves down.
    void servicesGrid_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("growth");
        QTest::newRow("14 services") << 14 << 2 << 0;
        QTest::newRow("15 services") << 15 << 3 << 60;
        QTest::newRow("22 services") << 22 << 4 << 120;
    }
    void servicesGrid()
    {
        QFETCH(int, count);
        QFETCH(int, rows);
        QFETCH(int, growth);
        env->server().forget(kServices);
        env->server().reply(kServices, servicesAnswer(count));
        auto *form = open<Coop_BrandPavilionController>(QStringLiteral("hall"));
        QCOMPARE(form->serviceView()->width(), 320);
        // Heights and positions are read before the services arrive, so the growth can be
        // measured.
        const int servicesHeight = form->section(Coop_BrandPavilionController::kServicesSection)->height();
        QList<int> below;
        // Sections from tag 20 up lie below the services; the loop ends at the first missing tag.
        for (int tag = 20; form->section(tag); ++tag)
            below.append(form->section(tag)->y());
        QVERIFY(below.size() >= 4);
        const int contentHeight = form->contentView()->height();
        QTRY_VERIFY(form->serviceButton(count - 1));
        QCOMPARE(form->cardServices().size(), count);
        // Seven columns on 320 points.
        QCOMPARE(form->serviceButton(6)->geometry(), QRect(6 * 44, 0, 44, 59));
        QCOMPARE(form->serviceButton(7)->geometry(), QRect(0, 59, 44, 59));
        // The last service sits in the last row, e.g. 15 services on seven columns end in row 3,
        // at y 118.
        QCOMPARE(form->serviceButton(count - 1)->y(), 59 * (rows - 1));
        // A service's name label has tag 1000 + 10*i + 1, e.g. 1131 for service 13.
        auto *name = qobject_cast<QLabel *>(ViewTag::viewWithTag(form->serviceView(), 1000 + 10 * (count - 1) + 1));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("服务%1").arg(count - 1));
        // The name sits 40 points into its row and is 20 high, under its button.
        QCOMPARE(name->geometry(), QRect(form->serviceButton(count - 1)->x(), 59 * (rows - 1) + 40, 44, 20));
        // 15 services fill three rows, one past two, so the block grows by 60.
        QCOMPARE(form->section(Coop_BrandPavilionController::kServicesSection)->height(), servicesHeight + growth);
        for (int i = 0; i < below.size(); ++i)
            QCOMPARE(form->section(20 + i)->y(), below.at(i) + growth);
        QCOMPARE(form->contentView()->height(), contentHeight + growth);
        // The submit button's container ends at the content's bottom.
        QCOMPARE(form->submitButton()->parentWidget()->geometry().bottom() + 1, form->contentView()->height());
    }

    void valuesOnTheCaptionLine_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"agent", "activity", "teacher", "hall"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    // Every field's hint, and what is written or picked, stands on its caption's line as drawn.
    void valuesOnTheCaptionLine()
    {
        QFETCH(QString, kind);
        Coop_ApplyForm *form = open(kind);
        // Pending layouts are applied so the geometries are final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        int compared = 0;
        for (const Coop_ApplyForm::Field &entry : form->form().fields) {
            QLineEdit *line = form->field(entry.name);
            if (!line)
                continue;
            QLabel *caption = nullptr;
            // The caption is the direct sibling label with the field's label text whose centre
            // lies within 2 pixels of the field's.
            for (QLabel *label : line->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
                if (label->text() == entry.label && qAbs(label->geometry().center().y() - line->geometry().center().y()) <= 2)
                    caption = label;
            QVERIFY2(caption, qPrintable(entry.name));
            const auto apart = [&] {
                return QStringLiteral("%1: %2 against %3").arg(entry.name).arg(InkProbe::inkCentreY(line)).arg(InkProbe::inkCentreY(caption));
            };
            // Drawn ink, not widget geometry, must line up within one pixel.
            QVERIFY2(qAbs(InkProbe::inkCentreY(line) - InkProbe::inkCentreY(caption)) <= 1, qPrintable(apart()));
            // Compared in the same characters, whose ink's middle lies where the line's does:
            // "麻" reaches higher than most.
            line->setText(QStringLiteral("麻将"));
            caption->setText(line->text());
            QVERIFY2(qAbs(InkProbe::inkCentreY(line) - InkProbe::inkCentreY(caption)) <= 1, qPrintable(apart()));
            ++compared;
        }
        QVERIFY(compared > 0);
    }

    void pickerRowsAnswerOnTheirCaption_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("opens"); // "list", "date" or "city"
        QTest::newRow("teacher 年龄") << QStringLiteral("teacher") << QStringLiteral("年龄") << QStringLiteral("date");
        QTest::newRow("teacher 性别") << QStringLiteral("teacher") << QStringLiteral("性别") << QStringLiteral("list");
        QTest::newRow("teacher 地区") << QStringLiteral("teacher") << QStringLiteral("地区") << QStringLiteral("city");
        QTest::newRow("agent 年龄") << QStringLiteral("agent") << QStringLiteral("年龄") << QStringLiteral("date");
        QTest::newRow("activity 报名时间") << QStringLiteral("activity") << QStringLiteral("报名时间") << QStringLiteral("date");
        QTest::newRow("hall 营业开始") << QStringLiteral("hall") << QStringLiteral("营业开始") << QStringLiteral("list");
    }

    // A picker row answers across its whole width: a tap on its caption opens what a tap on
    // its value opens.
    void pickerRowsAnswerOnTheirCaption()
    {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, opens);
        Coop_ApplyForm *form = open(kind);
        // The tap lands on the caption's text, not on the field.
        QVERIFY(UiProbe::tapText(form->view(), caption));
        if (opens == QLatin1String("list")) {
            QTRY_VERIFY(ShowCustomView::shareInstance()->isShown());
            ShowCustomView::shareInstance()->hideByAnimaDefault();
        } else if (opens == QLatin1String("date")) {
            QVERIFY(form->datePopup() && form->datePopup()->isShown());
            form->datePopup()->hide();
        } else {
            QVERIFY(qobject_cast<SetCityController *>(env->navigation()->topViewController()));
        }
    }

    // Names wider than their 44-point column stay apart: each is drawn inside its own column
    // with a gap on both sides, a long one as its start and end around "…".
    void longServiceNamesKeepApart()
    {
        QVariantList services;
        for (const QString &name : {QStringLiteral("自动麻将机"), QStringLiteral("免费停车场"), QStringLiteral("茶水"), QStringLiteral("24小时营业")})
            services.append(QVariantMap{{"id", name}, {"name", name}, {"imgUrl", "upload/s.png"}, {"checkImgUrl", "upload/sc.png"}});
        env->server().forget(kServices);
        env->server().reply(kServices, serverAnswer(services));
        auto *form = open<Coop_BrandPavilionController>(QStringLiteral("hall"));
        QTRY_VERIFY(form->serviceButton(3));
        // What the member reads: an eliding label's shown text, a plain label's whole text.
        const auto shown = [](QLabel *label) {
            auto *eliding = dynamic_cast<ElidingLabel *>(label);
            return eliding ? eliding->shownText() : label->text();
        };
        for (int i = 0; i < services.size(); ++i) {
            auto *name = qobject_cast<QLabel *>(ViewTag::viewWithTag(form->serviceView(), 1000 + 10 * i + 1));
            QVERIFY(name);
            const int drawn = name->fontMetrics().horizontalAdvance(shown(name));
            // Each shown name leaves at least 4 pixels of its column free.
            QVERIFY2(drawn <= name->width() - 4, qPrintable(shown(name)));
            // An ellipsis appears exactly when the whole name would not fit in the width minus 4.
            QCOMPARE(shown(name).contains(u'…'), name->fontMetrics().horizontalAdvance(name->text()) > name->width() - 4);
        }
        auto *first = qobject_cast<QLabel *>(ViewTag::viewWithTag(form->serviceView(), 1001));
        // The first name keeps its first and last characters around the ellipsis.
        QVERIFY(shown(first).startsWith(u'自') && shown(first).endsWith(u'机'));
    }

    // Names of four and five characters read whole: the columns widen for the widest name,
    // and every name is drawn inside its own column, under its own button.
    void serviceNamesReadWhole()
    {
        QVariantList services;
        for (const QString &name : {QStringLiteral("无线网络"), QStringLiteral("免费停车"), QStringLiteral("自动麻将机"),
                                    QStringLiteral("会员折扣"), QStringLiteral("茶水"), QStringLiteral("空调"),
                                    QStringLiteral("包间"), QStringLiteral("禁烟区")})
            services.append(QVariantMap{{"id", name}, {"name", name}, {"imgUrl", "upload/s.png"}, {"checkImgUrl", "upload/sc.png"}});
        env->server().forget(kServices);
        env->server().reply(kServices, serverAnswer(services));
        auto *form = open<Coop_BrandPavilionController>(QStringLiteral("hall"));
        QTRY_VERIFY(form->serviceButton(int(services.size()) - 1));
        for (int i = 0; i < services.size(); ++i) {
            auto *name = dynamic_cast<ElidingLabel *>(ViewTag::viewWithTag(form->serviceView(), 1000 + 10 * i + 1));
            QVERIFY(name);
            // No name is shortened, and each fits its column with 4 pixels to spare.
            QCOMPARE(name->shownText(), name->text());
            QVERIFY2(name->fontMetrics().horizontalAdvance(name->text()) <= name->width() - 4, qPrintable(name->text()));
            QPushButton *button = form->serviceButton(i);
            // Each label shares its button's x and width, and every button lies inside the grid.
            QCOMPARE(name->x(), button->x());
            QCOMPARE(name->width(), button->width());
            QVERIFY(form->serviceView()->rect().contains(button->geometry()));
        }
        // Columns touch, with no gap between buttons.
        QCOMPARE(form->serviceButton(1)->x(), form->serviceButton(0)->geometry().right() + 1);
    }

    void narrowServicesAreaHasOneColumn()
    {
        env->server().forget(kServices);
        env->server().reply(kServices, servicesAnswer(3));
        auto *form = open<Coop_BrandPavilionController>(QStringLiteral("hall"));
        QTRY_VERIFY(form->serviceButton(2));
        // Widths too small for a column still give one column.
        QCOMPARE(Coop_BrandPavilionController::serviceColumns(30), 1);
        QCOMPARE(Coop_BrandPavilionController::serviceColumns(0), 1);
        // The grid is shrunk to 30 points and built again by getCardServices: one service per
        // 59-point row.
        form->serviceView()->resize(30, form->serviceView()->height());
        form->getCardServices();
        QTRY_VERIFY(form->serviceButton(2) && form->serviceButton(2)->y() == 2 * 59);
        QCOMPARE(form->serviceButton(1)->pos(), QPoint(0, 59));
    }

    void choosingServices()
    {
        auto *form = open<Coop_BrandPavilionController>(QStringLiteral("hall"));
        QTRY_VERIFY(form->serviceButton(3));
        const auto nameColour = [form](int i) {
            auto *name = qobject_cast<QLabel *>(ViewTag::viewWithTag(form->serviceView(), 1000 + 10 * i + 1));
            return name->palette().color(QPalette::WindowText);
        };
        UiProbe::tap(form->serviceButton(2));
        UiProbe::tap(form->serviceButton(0));
        // Chosen ids are joined in list order, not tap order: tapping 3 and then 1 gives
        // "id1,id3".
        QCOMPARE(form->brandService(), QStringLiteral("id1,id3"));
        // A chosen name turns green, 0x009e6f.
        QCOMPARE(nameColour(2), QColor(0x00, 0x9e, 0x6f));
        // Tapped again: unchosen, black again.
        UiProbe::tap(form->serviceButton(2));
        QCOMPARE(form->brandService(), QStringLiteral("id1"));
        QCOMPARE(nameColour(2), QColor(Qt::black));
        // Without a chosen-state icon a service cannot be chosen.
        UiProbe::tap(form->serviceButton(3));
        QVERIFY(!form->serviceButton(3)->isChecked());
        QCOMPARE(nameColour(3), QColor(Qt::black));
        QCOMPARE(form->brandService(), QStringLiteral("id1"));
    }

    void failedServicesRequest()
    {
        env->server().forget(kServices);
        env->server().reply(kServices, MemberFixture::answer(QStringLiteral("500"), {}, QStringLiteral("服务列表暂不可用")));
        auto *form = open<Coop_BrandPavilionController>(QStringLiteral("hall"));
        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("服务列表暂不可用"));
        // serviceView is skipped, since no service buttons exist.
        QVERIFY(fill(*env, form, {"serviceView"}));
        QVERIFY(!form->serviceButton(0));
        UiProbe::tap(form->submitButton());
        // Shown once the toast before it has been read.
        env->clock().advance(2000);
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("请选择服务项目"));
        // Not asked again.
        QCOMPARE(env->server().requests(kServices).size(), 1);
    }

    void teacherAssociationAndDescription()
    {
        auto *form = open<Coop_ApplyTeacherController>(QStringLiteral("teacher"));
        // Membership starts as yes; the two buttons set memFlag to "0" or "1".
        QVERIFY(form->isAssociationMember());
        UiProbe::tap(form->xiehuiNo());
        QCOMPARE(form->requestParameters().value(QStringLiteral("memFlag")).toString(), QStringLiteral("0"));
        UiProbe::tap(form->xiehuiYes());
        QCOMPARE(form->requestParameters().value(QStringLiteral("memFlag")).toString(), QStringLiteral("1"));
        // A description longer than 80 characters goes whole.
        const QString longText(120, QChar(0x724C));
        form->textView(QStringLiteral("personalDetail"))->setText(longText);
        QCOMPARE(form->requestParameters().value(QStringLiteral("present")).toString(), longText);
    }
};

QTEST_MAIN(TestCoopForms)
#include "tst_coopforms.moc"
