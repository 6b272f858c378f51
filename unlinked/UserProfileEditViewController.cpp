/*
 * Shows two rows, the avatar with the user name and the nickname, both filled by `reloadData` from
 * the cached profile. A tap on the avatar row leads from an action sheet to an image picker, whose
 * delegate callback passes the edited image to `upload`. A tap on the nickname row opens a text
 * alert whose answer goes to `saveNickname`. That sets the push nickname first and then updates
 * the profile, putting the old push nickname back if the profile update fails.
 */
#include "unlinked/UserProfileEditViewController.h"

#include "core/AppColours.h"
#include "core/FormStyle.h"
#include "core/HeadImage.h"
#include "core/ImagePicker.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PlainLabel.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// A 60-point avatar placed 10 points from the top of an 80-point row leaves 10 points below it.
constexpr int kAvatarRowHeight = 80;
constexpr int kNicknameRowHeight = 50;
constexpr int kAvatarSide = 60;

QString loginUsername()
{
    return MessagingClient::shared()->loginInfo().username;
}
} // namespace

void UserProfileEditViewController::viewDidLoad()
{
    setTitle(Localization::text("setting.personalInfo"));
    FormStyle::setBackground(view(), QColor::fromRgbF(0.88f, 0.88f, 0.88f));
    m_tableView = new MenuList(view());

    auto *avatarRow = new MenuRow(QString(), QString(), kAvatarRowHeight);
    avatarRow->setShowsIndicator(false);
    avatarRow->setBottomLine(true, 15);
    m_headImageView = new PlainLabel(avatarRow);
    m_headImageView->setObjectName(QStringLiteral("headImageView"));
    m_headImageView->setScaledContents(true);
    m_headImageView->setGeometry(20, 10, kAvatarSide, kAvatarSide);
    m_usernameLabel = new PlainLabel(avatarRow);
    m_usernameLabel->setObjectName(QStringLiteral("usernameLabel"));
    m_usernameLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColours::secondaryText().name()));
    // The label starts 10 points right of the avatar: 20 + 60 + 10 = 90.
    m_usernameLabel->setGeometry(20 + kAvatarSide + 10, 10, 200, 20);
    auto *nicknameRow = new MenuRow(QString(), Localization::text("setting.profileNickname"), kNicknameRowHeight);
    nicknameRow->setBottomLine(true, 15);
    for (MenuRow *row : {avatarRow, nicknameRow}) {
        // The index is taken before appending, so the avatar row gets 0 and the nickname row 1,
        // matching `Row`.
        const int index = int(m_rows.size());
        row->setAction(this, [this, index] { didSelectRow(index); });
        m_tableView->addRow(row);
        m_rows.append(row);
    }
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tableView);
    // `reloadData` needs the table and both rows in place; before that it returns at once.
    reloadData();
}

void UserProfileEditViewController::reloadData()
{
    if (!m_tableView)
        return;
    const std::optional<UserProfileEntity> own = UserProfileManager::sharedInstance()->getCurUserProfile();
    // Without a cached profile: the placeholder, no name, and the login name as nickname.
    HeadImage::imageWithUsername(m_headImageView, own ? own->username : QString());
    m_usernameLabel->setText(own ? own->username : QString());
    // The cached nickname when it is not empty, otherwise the login name.
    m_rows.value(NicknameRow)->setDetail(own && !own->nickname.isEmpty() ? own->nickname : loginUsername());
}

void UserProfileEditViewController::didSelectRow(int row)
{
    if (row == AvatarRow)
        showPhotoSource();
    else if (row == NicknameRow)
        editNickname();
}

void UserProfileEditViewController::showPhotoSource()
{
    auto *sheet = new ActionSheet(QString(), Localization::text("cancel"), QString(),
                                  {Localization::text("setting.cameraUpload"), Localization::text("setting.localUpload")});
    sheet->setHandler(this, [this](int index) {
        // Index 0 is the camera and 1 the library; any other index does nothing.
        if (index == 0)
            openPicker(true);
        else if (index == 1)
            openPicker(false);
    });
    sheet->showInView(view());
}

void UserProfileEditViewController::openPicker(bool camera)
{
    // Without a camera the choice is silent.
    if (camera && !ImagePicker::isSourceTypeAvailable(ImagePicker::Source::Camera))
        return;
    auto *picker = new ImagePicker(camera ? ImagePicker::Source::Camera : ImagePicker::Source::PhotoLibrary);
    picker->setMediaTypes(ImagePicker::Images);
    // Editing lets the member crop the photo before it is returned.
    picker->setAllowsEditing(true);
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void UserProfileEditViewController::imagePickerDidFinishPicking(ImagePicker *, const QList<ImagePickerItem> &items)
{
    // The square the member confirmed is the avatar, not the whole photo.
    upload(items.isEmpty() ? QImage() : items.first().image());
}

void UserProfileEditViewController::upload(const QImage &photo)
{
    // Any HUD still showing is removed before the uploading one appears.
    hideHud();
    showHudInView(view(), Localization::text("setting.uploading"));
    // A null image, as from an empty pick, shows the HUD, hides it again and reports failure
    // without uploading.
    if (photo.isNull()) {
        hideHud();
        showHint(Localization::text("setting.uploadFail"));
        return;
    }
    UserProfileManager::sharedInstance()->uploadUserHeadImageProfileInBackground(
        photo, this, [this, photo](bool succeeded, const QString &) {
            hideHud();
            if (!succeeded) {
                showHint(Localization::text("setting.uploadFail"));
                return;
            }
            const std::optional<UserProfileEntity> own = UserProfileManager::sharedInstance()->getCurUserProfile();
            // The uploaded image is passed in directly as the avatar for the cached user name.
            HeadImage::imageWithUsername(m_headImageView, own ? own->username : QString(), QPixmap::fromImage(photo));
            showHint(Localization::text("setting.uploadSuccess"));
        });
}

void UserProfileEditViewController::editNickname()
{
    auto *alert = new AlertView(QString(), Localization::text("setting.editName"), Localization::text("cancel"),
                                {Localization::text("ok")});
    alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
    alert->setHandler(this, [this, alert](int index) {
        // Index 0 returns without saving; any other index saves the text of the alert's first
        // field.
        if (index != 0)
            saveNickname(alert->textFieldAtIndex(0)->text());
    });
    alert->show();
}

void UserProfileEditViewController::saveNickname(const QString &nickname)
{
    // An empty name is ignored with no hint, and nothing changes.
    if (nickname.isEmpty())
        return;
    showHint(Localization::text("setting.saving"));
    MessagingClient *client = MessagingClient::shared();
    // Read before the update so the failure branch can restore it.
    const QString previous = client->pushOptions().nickname;
    PushOptions options = client->pushOptions();
    options.nickname = nickname;
    // The push nickname changes before the profile request is sent, so pushes use the new name
    // even while the request is pending.
    client->updatePushOptions(options);
    const std::optional<UserProfileEntity> own = UserProfileManager::sharedInstance()->getCurUserProfile();
    // The profile is sent under the login name; without a cached profile the image address is
    // empty.
    const QVariantMap profile{{QStringLiteral("username"), loginUsername()},
                              {QStringLiteral("nickname"), nickname},
                              // The cached avatar address stays as it is.
                              {QStringLiteral("imageUrl"), own ? own->imageUrl : QString()}};
    UserProfileManager::sharedInstance()->updateUserProfileInBackground(
        profile, this, [this, previous](bool succeeded, const QString &) {
            hideHud();
            if (succeeded) {
                // Success redraws both rows from the profile cache.
                reloadData();
                return;
            }
            // The name the others see in their pushes follows the profile: a refused change
            // puts the old one back.
            PushOptions restored = MessagingClient::shared()->pushOptions();
            restored.nickname = previous;
            MessagingClient::shared()->updatePushOptions(restored);
            showHint(Localization::text("setting.saveFailed"), 0);
        });
}
