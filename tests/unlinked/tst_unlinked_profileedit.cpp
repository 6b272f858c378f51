#include "core/ImagePicker.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/profiles/ProfileStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/UiProbe.h"
#include "tests/unlinked/UnlinkedFixture.h"
#include "unlinked/UserProfileEditViewController.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QUrl>

using F = UnlinkedFixture;

namespace {
UserProfileManager *profiles()
{
    return UserProfileManager::sharedInstance();
}

void cacheOwnProfile(const QString &nickname)
{
    ProfileObject own(QStringLiteral("cluser"));
    own.setText(QStringLiteral("username"), F::kMember);
    own.setText(QStringLiteral("nickname"), nickname);
    profiles()->saveProfiloUserInMemory(own);
}

void setPushNickname(const QString &nickname)
{
    PushOptions options = MessagingClient::shared()->pushOptions();
    options.nickname = nickname;
    MessagingClient::shared()->updatePushOptions(options);
    QTRY_COMPARE(MessagingClient::shared()->pushOptions().nickname, nickname);
}

// Red on the left half, blue on the right: the centre of the whole photo is blue, the left
// square the member keeps is red.
QImage halfAndHalf()
{
    QImage photo(QSize(400, 200), QImage::Format_RGB32);
    QPainter painter(&photo);
    painter.fillRect(0, 0, 200, 200, Qt::red);
    painter.fillRect(200, 0, 200, 200, Qt::blue);
    return photo;
}
} // namespace

// The own profile editor on the embedded messaging service and the local profile store: what
// the rows show, the avatar that is stored, and the nickname in the pushes and the profile.
class TestProfileEdit : public QObject {
    Q_OBJECT

    std::unique_ptr<UnlinkedFixture> fixture;
    QPointer<UserProfileEditViewController> screen;

    void open()
    {
        screen = new UserProfileEditViewController;
        fixture->push(screen);
    }

    ImagePicker *pickFromLibrary()
    {
        UiProbe::tap(screen->row(UserProfileEditViewController::AvatarRow));
        if (!UiProbe::tapSheetButton(Localization::text("setting.localUpload")))
            return nullptr;
        return qobject_cast<ImagePicker *>(fixture->navigation()->presentedViewController());
    }

    void typeNickname(const QString &nickname)
    {
        UiProbe::tap(screen->row(UserProfileEditViewController::NicknameRow));
        AlertView *alert = UiProbe::alert();
        QVERIFY(alert);
        QCOMPARE(alert->message(), Localization::text("setting.editName"));
        alert->textFieldAtIndex(0)->setText(nickname);
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        F::settle();
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }
    void init() { fixture = std::make_unique<UnlinkedFixture>(); }
    void cleanup()
    {
        ImagePicker::overrideCameraAvailability(std::nullopt);
        fixture.reset();
    }

    // Without a cached own profile: the placeholder, no user name, the login name as nickname;
    // with one, its name and nickname.
    void rows()
    {
        open();
        QCOMPARE(UiProbe::navigationTitle(), Localization::text("setting.personalInfo"));
        QVERIFY(!screen->headImageView()->pixmap().isNull());
        QCOMPARE(screen->usernameLabel()->text(), QString());
        QCOMPARE(screen->row(UserProfileEditViewController::NicknameRow)->detail(), F::kMember);
        cacheOwnProfile(QStringLiteral("小明"));
        screen->reloadData();
        QCOMPARE(screen->usernameLabel()->text(), F::kMember);
        QCOMPARE(screen->row(UserProfileEditViewController::NicknameRow)->detail(), QStringLiteral("小明"));
    }

    // The square the member confirms is what is stored, not the whole photo.
    void avatarIsTheCrop()
    {
        BuildSettings::setValue(QStringLiteral("ProfileStoreApplicationId"), QStringLiteral("velmora-test"));
        BuildSettings::setValue(QStringLiteral("ProfileStoreClientKey"), QStringLiteral("client-key"));
        QVERIFY(ProfileStore::shared()->start());
        open();
        ImagePicker *picker = pickFromLibrary();
        QVERIFY(picker);
        QVERIFY(picker->allowsEditing());
        QCOMPARE(picker->mediaTypes(), ImagePicker::MediaTypes(ImagePicker::Images));
        picker->pickImages({halfAndHalf()});
        picker->setCropRect(QRect(0, 0, 200, 200));
        picker->confirmCrop();
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{Localization::text("setting.uploading")});
        QTRY_COMPARE(UiProbe::toastText(), Localization::text("setting.uploadSuccess"));
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());

        const std::optional<UserProfileEntity> own = profiles()->getCurUserProfile();
        QVERIFY(own);
        QFile file(QUrl(own->imageUrl).toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QImage stored = QImage::fromData(file.readAll());
        QCOMPARE(stored.size(), QSize(120, 120));
        QVERIFY2(qRed(stored.pixel(60, 60)) > 200 && qBlue(stored.pixel(60, 60)) < 60, "the crop, not the photo's centre");
    }

    // A store that cannot save: the failure toast, the indicator gone, the avatar as it was.
    void avatarUploadFails()
    {
        open();
        ImagePicker *picker = pickFromLibrary();
        QVERIFY(picker);
        picker->pickImages({halfAndHalf()});
        picker->confirmCrop();
        QTRY_COMPARE(UiProbe::toastText(), Localization::text("setting.uploadFail"));
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
        QVERIFY(!profiles()->getCurUserProfile());
    }

    void noCamera()
    {
        ImagePicker::overrideCameraAvailability(false);
        open();
        UiProbe::tap(screen->row(UserProfileEditViewController::AvatarRow));
        QVERIFY(UiProbe::tapSheetButton(Localization::text("setting.cameraUpload")));
        F::settle();
        QVERIFY(!fixture->navigation()->presentedViewController());
        QVERIFY(UiProbe::toastTexts().isEmpty());
    }

    // A new nickname: the push nickname and the cached profile take it, the avatar address
    // stays; an empty field sends nothing.
    void nickname()
    {
        setPushNickname(QStringLiteral("旧昵称"));
        ProfileObject own(QStringLiteral("cluser"));
        own.setText(QStringLiteral("username"), F::kMember);
        own.setText(QStringLiteral("nickname"), QStringLiteral("小明"));
        profiles()->saveProfiloUserInMemory(own);
        const QString avatar = profiles()->getCurUserProfile()->imageUrl;
        open();

        typeNickname(QString());
        QCOMPARE(MessagingClient::shared()->pushOptions().nickname, QStringLiteral("旧昵称"));
        QVERIFY(UiProbe::toastTexts().isEmpty());

        typeNickname(QStringLiteral("大明"));
        QCOMPARE(UiProbe::toastText(), Localization::text("setting.saving"));
        QTRY_COMPARE(MessagingClient::shared()->pushOptions().nickname, QStringLiteral("大明"));
        QCOMPARE(profiles()->getCurUserProfile()->nickname, QStringLiteral("大明"));
        QCOMPARE(profiles()->getCurUserProfile()->imageUrl, avatar);
        QCOMPARE(screen->row(UserProfileEditViewController::NicknameRow)->detail(), QStringLiteral("大明"));
    }

    // The profile update fails (own profile not cached, the member lookup refused): the
    // failure toast, and the pushes keep the old nickname.
    void nicknameUpdateFails()
    {
        setPushNickname(QStringLiteral("旧昵称"));
        fixture->env().server().forget(QStringLiteral("shop/member/memberByLoginNames.ajax"));
        fixture->env().server().reply(QStringLiteral("shop/member/memberByLoginNames.ajax"), QByteArray(), 500);
        open();
        typeNickname(QStringLiteral("大明"));
        // Told once the saving toast has been read.
        QCOMPARE(UiProbe::toastText(), Localization::text("setting.saving"));
        fixture->env().clock().advance(2000);
        QTRY_COMPARE(UiProbe::toastText(), Localization::text("setting.saveFailed"));
        QTRY_COMPARE(MessagingClient::shared()->pushOptions().nickname, QStringLiteral("旧昵称"));
        QCOMPARE(screen->row(UserProfileEditViewController::NicknameRow)->detail(), F::kMember);
    }
};

QTEST_MAIN(TestProfileEdit)
#include "tst_unlinked_profileedit.moc"
