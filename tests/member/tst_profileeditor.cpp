/*
 * Drives the member profile page against a fake server and a movable clock. Each test signs in,
 * pushes a fresh My_UserInfoController, then taps its rows or calls its callbacks. It then reads
 * back three things: the row details, the requests recorded for kModifyInfo, and the user record
 * kept by AppConfig. init gives every test a new environment and page, and cleanup drops the
 * camera override and the environment, so no state crosses tests. Data-driven slots pair an _data
 * table with QFETCH columns to cover refused, malformed and failed answers next to accepted ones.
 * The fixed clock makes ages, the date limit and the avatar upload delay exact.
 */
#include "core/AppConfig.h"
#include "core/DatePopup.h"
#include "core/ImagePicker.h"
#include "core/MenuRow.h"
#include "member/My_LikeController.h"
#include "member/My_QrCodeController.h"
#include "member/My_SignController.h"
#include "member/My_UserInfoController.h"
#include "member/My_updNickNameController.h"
#include "member/My_updPWDController.h"
#include "member/My_updPhoneController.h"
#include "orders/AddressListController.h"
#include "orders/OrdersScreens.h"
#include "orders/SetCityController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageCache.h"
#include "tests/member/MemberFixture.h"
#include "tests/support/DateTaps.h"
#include "tests/support/InkProbe.h"
#include "tests/support/UiProbe.h"

#include <QDateTime>
#include <QLabel>
#include <QTest>

using namespace MemberFixture;

namespace {
// A 60 by 60 image of one colour, so the avatar test can compare the centre pixel of what the page
// shows against that colour.
QImage square(const QColor &colour)
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}
} // namespace

// "个人信息": the rows from the stored record, every change merged only once the server took
// it, the avatar, birthday, gender and region flows, and the child pages.
class TestProfileEditor : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // QPointer reads as null if the navigation stack deletes the page; ageInWholeYears repoints it
    // at a second page it pushes.
    QPointer<My_UserInfoController> page;

    // Detail text of one table row, indexed by the row constants of My_UserInfoController.
    QString detail(int row) const { return page->tableView()->row(row)->detail(); }
    // Number of requests recorded for kModifyInfo, so "nothing sent" is checked as zero.
    int changes() const { return int(env->server().requests(kModifyInfo).size()); }
    // Body of the latest kModifyInfo request as a map, for comparing exactly what a change sent.
    QVariantMap lastChange() const { return env->server().lastRequest(kModifyInfo).v.toMap(); }

    void open()
    {
        // Pushed without animation, so the page is on top as soon as the push returns.
        page = new My_UserInfoController;
        env->navigation()->pushViewController(page, false);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Registered once for the whole run, before any page that opens order screens such as the
        // address list.
        OrdersScreens::registerMakers();
    }
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // Fixes "today" at 10:00 on 14 June 2026; the ages below, the picker's maximum date and
        // the upload delay are all measured on this clock.
        env->clock().advance(QDateTime(QDate(2026, 6, 14), QTime(10, 0)).toMSecsSinceEpoch());
        // Signing in before opening lets the page draw its rows from the stored record.
        signIn();
        open();
    }

    void cleanup()
    {
        // Restores normal camera detection after noCamera forced it off.
        ImagePicker::overrideCameraAvailability(std::nullopt);
        env.reset();
    }

    void rowsShowTheStoredRecord()
    {
        QCOMPARE(page->dataSource().size(), 15);
        QCOMPARE(detail(My_UserInfoController::NicknameRow), QStringLiteral("老王"));
        QCOMPARE(detail(My_UserInfoController::PhoneRow), kLoginName);
        QCOMPARE(detail(My_UserInfoController::GenderRow), QStringLiteral("男"));
        QCOMPARE(detail(My_UserInfoController::RegionRow), QStringLiteral("杭州"));
        QCOMPARE(detail(My_UserInfoController::SignatureRow), QStringLiteral("以牌会友"));
        // The like row shows the stored ids with their quotes; likeBrandPickerAnswer relies on the
        // same ids without quotes counting as unchanged.
        QCOMPARE(detail(My_UserInfoController::LikeRow), QStringLiteral("'1','2'"));
        // The record's head path is relative; the picture is fetched from it appended to the
        // server's base URL.
        QCOMPARE(RemoteImageCache::imageURL(page->headImgView()).toString(),
                 env->server().baseUrl() + QStringLiteral("upload/head/wang.png"));
        QVERIFY(page->tableView()->row(0)->isGap());
    }

    // Each value stands on its caption's line, as drawn.
    void valuesOnTheCaptionLine()
    {
        // Runs pending layout first so label positions are final before ink is measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (int index = 0; index < page->tableView()->count(); ++index) {
            MenuRow *row = page->tableView()->row(index);
            auto *title = row->findChild<QLabel *>(QStringLiteral("rowTitle"));
            auto *value = row->findChild<QLabel *>(QStringLiteral("rowDetail"));
            // Rows lacking either label, or with no value, have nothing to line up and are
            // skipped.
            if (!title || !value || row->detail().isEmpty())
                continue;
            // Compares the vertical centres of drawn ink, not widget geometry, within one pixel; a
            // failure names the row's title.
            QVERIFY2(qAbs(InkProbe::inkCentreY(value) - InkProbe::inkCentreY(title)) <= 1, qPrintable(row->title()));
        }
    }

    void ageInWholeYears_data()
    {
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<QString>("age");
        // On the clock's 14 June 2026: born 15 June 1990, the 36th birthday is a day away, so 35;
        // born 14 June, it falls today, so 36.
        QTest::newRow("one day short") << QStringLiteral("1990-06-15") << QStringLiteral("35");
        QTest::newRow("anniversary") << QStringLiteral("1990-06-14") << QStringLiteral("36");
        // A 29 February birthday has already passed by June, giving 2026 − 2004 = 22; no birthday
        // leaves the age row empty.
        QTest::newRow("29 February") << QStringLiteral("2004-02-29") << QStringLiteral("22");
        QTest::newRow("none") << QString() << QString();
    }
    void ageInWholeYears()
    {
        QFETCH(QString, birthday);
        QFETCH(QString, age);
        // Starts from the fixture's record with only the birthday replaced, then signs in again
        // and opens a second page so the row is drawn from it.
        QVariantMap record = storedRecord();
        record.insert(QStringLiteral("birthday"), birthday);
        signIn(record);
        open();
        QCOMPARE(detail(My_UserInfoController::AgeRow), age);
    }

    void refusedChangeLeavesEverything_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // Three ways a change can fail: code 500 with a message, a body that is not JSON, or HTTP
        // 502; only the first has text to compare.
        QTest::newRow("refused") << answer(QStringLiteral("500"), {}, QStringLiteral("修改失败")) << 200
                                 << QStringLiteral("修改失败");
        QTest::newRow("not JSON") << QByteArray("oops") << 200 << QString();
        QTest::newRow("transport") << QByteArray("{}") << 502 << QString();
    }
    void refusedChangeLeavesEverything()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        env->server().reply(kModifyInfo, body, status);
        // Snapshot of the stored record, which must be identical after the failed change.
        const QVariantMap before = AppConfig::getUserInfo();
        UiProbe::tap(page->tableView()->row(My_UserInfoController::GenderRow));
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("女")));
        QTRY_VERIFY(UiProbe::noticeShown());
        // Every failure shows a notice with the error image; its text is checked only when the
        // server sent one.
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
        if (!error.isEmpty())
            QCOMPARE(UiProbe::noticeText(), error);
        QCOMPARE(AppConfig::getUserInfo(), before);
        // The row still shows 男, so nothing was redrawn before the server answered.
        QCOMPARE(detail(My_UserInfoController::GenderRow), QStringLiteral("男"));
    }

    void acceptedChangeIsMergedWithTheMemberId()
    {
        acceptChanges(env->server());
        UiProbe::tap(page->tableView()->row(My_UserInfoController::GenderRow));
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("女")));
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("修改成功"));
        // The request carries only the changed field plus memberId; 女 goes out as "0".
        QCOMPARE(lastChange(), (QVariantMap{{"gender", "0"}, {"memberId", kMemberId}}));
        // Once accepted, the change is merged into the stored record and memberId stays as it was.
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("gender")).toString(), QStringLiteral("0"));
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("memberId")).toString(), kMemberId);
        QCOMPARE(detail(My_UserInfoController::GenderRow), QStringLiteral("女"));
    }

    void sameGenderOrBirthdaySendsNothing()
    {
        // Re-choosing 男 and confirming 15 June 1990 in the date popup must send no request and
        // show no notice.
        UiProbe::tap(page->tableView()->row(My_UserInfoController::GenderRow));
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("男")));
        UiProbe::tap(page->tableView()->row(My_UserInfoController::AgeRow));
        QVERIFY(page->datePopup()->isShown());
        QVERIFY(DateTaps::pickDate(page->datePopup()->datePicker(), QDate(1990, 6, 15)));
        QVERIFY(UiProbe::tapButtonIn(page->datePopup()->box(), QStringLiteral("确认")));
        QVERIFY(!page->datePopup()->isShown());
        // The wait gives a stray request or notice time to appear before both are checked absent.
        QTest::qWait(100);
        QCOMPARE(changes(), 0);
        QVERIFY(!UiProbe::noticeShown());
    }

    void birthdayChange()
    {
        acceptChanges(env->server());
        UiProbe::tap(page->tableView()->row(My_UserInfoController::AgeRow));
        // Nothing later than today.
        QCOMPARE(page->datePopup()->datePicker()->maximumDate(), QDate(2026, 6, 14));
        QVERIFY(DateTaps::pickDate(page->datePopup()->datePicker(), QDate(2000, 6, 15)));
        QVERIFY(UiProbe::tapButtonIn(page->datePopup()->box(), QStringLiteral("确认")));
        // Exactly one request, with the birthday in yyyy-MM-dd form.
        QTRY_COMPARE(changes(), 1);
        QCOMPARE(lastChange().value(QStringLiteral("birthday")).toString(), QStringLiteral("2000-06-15"));
        // Born 15 June 2000 and a day short of that birthday on 14 June 2026, so 25.
        QTRY_COMPARE(detail(My_UserInfoController::AgeRow), QStringLiteral("25"));
        // Cancel only closes (once the member has let the notice go).
        env->clock().advance(5000);
        QVERIFY(!UiProbe::noticeShown());
        UiProbe::tap(page->tableView()->row(My_UserInfoController::AgeRow));
        QVERIFY(UiProbe::tapButtonIn(page->datePopup()->box(), QStringLiteral("取消")));
        QVERIFY(!page->datePopup()->isShown());
        // Cancel left the earlier request as the only one.
        QCOMPARE(changes(), 1);
    }

    void regionSendsTheCityOnly()
    {
        acceptChanges(env->server());
        UiProbe::tap(page->tableView()->row(My_UserInfoController::RegionRow));
        // The region row pushes SetCityController, seeded with the city the record shows.
        auto *picker = qobject_cast<SetCityController *>(env->navigation()->topViewController());
        QVERIFY(picker);
        QCOMPARE(picker->defaultCity(), QStringLiteral("杭州"));
        // The picker hands its choice over and closes itself.
        env->navigation()->popViewControllerAnimated(false);
        // Calls the callback directly, city first and province second; the province never reaches
        // the request.
        page->SetCityCallBackGetCity({{"id", 320100}, {"name", "南京"}}, {{"id", 320000}, {"name", "江苏"}});
        QTRY_COMPARE(changes(), 1);
        // The city id travels as text, "320100", under areCityId, beside areCityName and memberId.
        QCOMPARE(lastChange(), (QVariantMap{{"areCityId", "320100"}, {"areCityName", "南京"}, {"memberId", kMemberId}}));
        QTRY_COMPARE(detail(My_UserInfoController::RegionRow), QStringLiteral("南京"));
        // The stored record keeps the id in that same text form.
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("areCityId")).toString(), QStringLiteral("320100"));
    }

    void aChildsChangeRedrawsItsRowOnly()
    {
        // The stored record changes behind the page: rows not redrawn keep what they showed.
        QVariantMap record = AppConfig::getUserInfo();
        // Written straight to AppConfig, so the page is not told of it.
        record.insert(QStringLiteral("signed"), QStringLiteral("别处改的"));
        AppConfig::saveUserInfo(record);
        // A child page reports the fields it changed and the row to redraw.
        page->callBack_ModifyUserInfo({{"memberName", "新昵称"}}, My_UserInfoController::NicknameRow);
        QCOMPARE(detail(My_UserInfoController::NicknameRow), QStringLiteral("新昵称"));
        // The signature row still shows 以牌会友 although the record now holds 别处改的: only the named
        // row is redrawn.
        QCOMPARE(detail(My_UserInfoController::SignatureRow), QStringLiteral("以牌会友"));
        // The child's fields are merged into the stored record as well.
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("memberName")).toString(), QStringLiteral("新昵称"));
    }

    void childPagesGetTheirValues()
    {
        UiProbe::tap(page->tableView()->row(My_UserInfoController::NicknameRow));
        // Each tap pushes one editor, which is read and popped before the next tap, so
        // topViewController is always the page just opened.
        auto *nickname = qobject_cast<My_updNickNameController *>(env->navigation()->topViewController());
        QVERIFY(nickname);
        QCOMPARE(nickname->nickNameStr(), QStringLiteral("老王"));
        QCOMPARE(nickname->memberId(), kMemberId);
        env->navigation()->popViewControllerAnimated(false);

        UiProbe::tap(page->tableView()->row(My_UserInfoController::PasswordRow));
        auto *password = qobject_cast<My_updPWDController *>(env->navigation()->topViewController());
        QVERIFY(password);
        // Only the hash reaches the editor.
        QVERIFY(password->oldPwd().startsWith(QStringLiteral("pbkdf2-sha256$")));
        env->navigation()->popViewControllerAnimated(false);

        UiProbe::tap(page->tableView()->row(My_UserInfoController::PhoneRow));
        auto *phone = qobject_cast<My_updPhoneController *>(env->navigation()->topViewController());
        QVERIFY(phone);
        QCOMPARE(phone->loginName(), kLoginName);
        env->navigation()->popViewControllerAnimated(false);

        UiProbe::tap(page->tableView()->row(My_UserInfoController::QrCodeRow));
        auto *card = qobject_cast<My_QrCodeController *>(env->navigation()->topViewController());
        QVERIFY(card);
        // The card gets the full head URL and the nickname.
        QCOMPARE(card->headUrl(), env->server().baseUrl() + QStringLiteral("upload/head/wang.png"));
        QCOMPARE(card->name(), QStringLiteral("老王"));
        env->navigation()->popViewControllerAnimated(false);

        UiProbe::tap(page->tableView()->row(My_UserInfoController::AddressRow));
        // The address row only has to open the list; it hands over no value.
        QVERIFY(qobject_cast<AddressListController *>(env->navigation()->topViewController()));
    }

    void likeBrandPickerAnswer()
    {
        acceptChanges(env->server());
        // Same ids as stored (quotes dropped): nothing sent.
        page->callBackToolLikeBrandSelectItems(QStringLiteral("1,2,"));
        // A short wait so an unwanted request would be recorded before counting.
        QTest::qWait(50);
        QCOMPARE(changes(), 0);
        // A different set is sent with the trailing comma dropped, "1,3", and stored in that form
        // once accepted.
        page->callBackToolLikeBrandSelectItems(QStringLiteral("1,3,"));
        QTRY_COMPARE(changes(), 1);
        QCOMPARE(lastChange().value(QStringLiteral("playIds")).toString(), QStringLiteral("1,3"));
        QTRY_COMPARE(AppConfig::getUserInfoByKey(QStringLiteral("playIds")).toString(), QStringLiteral("1,3"));
    }

    void noCamera()
    {
        // Forces the device to report no camera; cleanup undoes it.
        ImagePicker::overrideCameraAvailability(false);
        UiProbe::tap(page->tableView()->row(My_UserInfoController::AvatarRow));
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("拍照")));
        QCOMPARE(UiProbe::toastText(), QStringLiteral("该设备没有摄像头"));
        // Nothing was presented, so no picker opened.
        QVERIFY(!env->navigation()->presentedViewController());
    }

    void avatar_data()
    {
        QTest::addColumn<QByteArray>("upload");
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("storedHead");
        QTest::addColumn<bool>("newPictureShown");
        // Upload answer on success: "1" and the new relative path, which the head change then
        // sends and stores.
        const QByteArray stored = R"({"success":"1","url":"upload/head/new.png"})";
        QTest::newRow("accepted") << stored << 200 << answer(QStringLiteral("200")) << QStringLiteral("头像修改成功")
                                  << QStringLiteral("upload/head/new.png") << true;
        // The three upload failures (refused, not JSON, HTTP 500) share one notice and keep the
        // old head; no head change is queued for them, so change is empty.
        QTest::newRow("upload refused") << QByteArray(R"({"success":"0"})") << 200 << QByteArray() << QStringLiteral("图片上传失败")
                                        << QStringLiteral("upload/head/wang.png") << false;
        QTest::newRow("upload not JSON") << QByteArray("<html>") << 200 << QByteArray() << QStringLiteral("图片上传失败")
                                         << QStringLiteral("upload/head/wang.png") << false;
        QTest::newRow("upload transport") << QByteArray("{}") << 500 << QByteArray() << QStringLiteral("图片上传失败")
                                          << QStringLiteral("upload/head/wang.png") << false;
        // The upload succeeds, but the head change is refused with code 300, and its message
        // becomes the notice.
        QTest::newRow("head refused") << stored << 200 << answer(QStringLiteral("300"), {}, QStringLiteral("头像不合规"))
                                      << QStringLiteral("头像不合规") << QStringLiteral("upload/head/wang.png") << false;
    }
    void avatar()
    {
        QFETCH(QByteArray, upload);
        QFETCH(int, uploadStatus);
        QFETCH(QByteArray, change);
        QFETCH(QString, notice);
        QFETCH(QString, storedHead);
        QFETCH(bool, newPictureShown);
        env->server().reply(kUpload, upload, uploadStatus);
        // A change answer is queued only for rows whose upload can succeed.
        if (!change.isEmpty())
            env->server().reply(kModifyInfo, change);

        UiProbe::tap(page->tableView()->row(My_UserInfoController::AvatarRow));
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("从相册选择")));
        auto *picker = qobject_cast<ImagePicker *>(env->navigation()->presentedViewController());
        QVERIFY(picker);
        // The picker asks for cropping, so a pick returns only after confirmCrop.
        QVERIFY(picker->allowsEditing());
        picker->pickImages({square(Qt::red)});
        picker->confirmCrop();
        QVERIFY(!env->navigation()->presentedViewController());
        // The upload starts half a second after the picker closed.
        env->clock().advance(499);
        // After 499 ms plus a short wait nothing is uploaded; the 500th millisecond starts exactly
        // one upload.
        QTest::qWait(50);
        QCOMPARE(env->server().requests(kUpload).size(), 0);
        env->clock().advance(1);
        QTRY_COMPARE(env->server().requests(kUpload).size(), 1);
        // The image travels as a multipart part named "file".
        QCOMPARE(env->server().lastRequest(kUpload).parts.value(0).name, QStringLiteral("file"));
        QTRY_COMPARE(UiProbe::noticeText(), notice);
        // Whatever the outcome, no waiting hint is left on the page.
        QCOMPARE(UiProbe::waitingHints(page->view()), QStringList());
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("head")).toString(), storedHead);
        const QImage shown = page->headImgView()->pixmap().toImage();
        // The centre pixel is pure red only when the cropped picture replaced the shown head; on
        // failure the old picture, or none, shows.
        QCOMPARE(!shown.isNull() && shown.pixel(shown.width() / 2, shown.height() / 2) == qRgb(255, 0, 0),
                 newPictureShown);
        // Only the accepted row sends a head change, which carries the uploaded path and memberId.
        if (QTest::currentDataTag() == QLatin1String("accepted"))
            QCOMPARE(lastChange(), (QVariantMap{{"head", "upload/head/new.png"}, {"memberId", kMemberId}}));
    }
};

QTEST_MAIN(TestProfileEditor)
#include "tst_profileeditor.moc"
