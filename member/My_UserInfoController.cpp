/*
 * The profile page loads the stored member record into m_userInfo and builds one menu row per
 * entry of m_dataSource. Each row tap goes either to a flow on this page (the avatar sheet and
 * image picker, the birthday pop-up, the gender sheet) or to a child editor page. Changes made
 * here go through modifyUserInfo to MemberInfoChange::send. Changes that child editors had
 * accepted arrive in callBack_ModifyUserInfo. Both paths merge into the stored record keyed by the
 * login name, copy the merged keys back into m_userInfo through absorb, and redraw only the
 * affected row through reloadRow.
 */
#include "member/My_UserInfoController.h"

#include "core/Age.h"
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/DatePopup.h"
#include "core/FormStyle.h"
#include "core/ImagePicker.h"
#include "core/MenuRow.h"
#include "core/NoticeHUD.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "member/MemberInfoChange.h"
#include "member/My_LikeController.h"
#include "member/My_QrCodeController.h"
#include "member/My_SignController.h"
#include "member/My_updNickNameController.h"
#include "member/My_updPWDController.h"
#include "member/My_updPhoneController.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageCache.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const QString kKeyHead = QStringLiteral("head");

// A missing key gives an invalid QVariant and so an empty string, which means every detail row and
// every comparison below treats an absent field as empty.
QString text(const QVariantMap &record, const QString &key)
{
    return record.value(key).toString();
}
} // namespace

My_UserInfoController::My_UserInfoController(QObject *parent)
    : ViewController(parent)
{
}

My_UserInfoController::~My_UserInfoController() = default;

void My_UserInfoController::viewDidLoad()
{
    setTitle(QStringLiteral("个人信息"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });
    m_userInfo = AppConfig::getUserInfo();
    // The indices of this list are the Row enum values. The empty titles at 0, 5, 11 and 14 become
    // 5-pixel spacer rows, and they match the gaps in the enum (no 0, 5, 11 or 14), so for example
    // index 6 is 年龄 and AgeRow is 6.
    m_dataSource = {QString(),
                    QStringLiteral("头像"),
                    QStringLiteral("昵称"),
                    QStringLiteral("手机号"),
                    QStringLiteral("修改密码"),
                    QString(),
                    QStringLiteral("年龄"),
                    QStringLiteral("性别"),
                    QStringLiteral("地区"),
                    QStringLiteral("个性签名"),
                    QStringLiteral("喜好牌类"),
                    QString(),
                    QStringLiteral("二维码"),
                    QStringLiteral("收货地址管理"),
                    QString()};
    // Entry i is the icon for row i of m_dataSource, so both lists must keep the same length of 15
    // and the same order.
    m_dataSourceImg = {QString(),
                       QStringLiteral("y2"),
                       QStringLiteral("y3"),
                       QStringLiteral("y2"),
                       QStringLiteral("y4"),
                       QString(),
                       QStringLiteral("dian_yello"),
                       QStringLiteral("y2"),
                       QStringLiteral("y3"),
                       QStringLiteral("y2"),
                       QStringLiteral("y4"),
                       QString(),
                       QStringLiteral("y4"),
                       QStringLiteral("y4"),
                       QString()};
    // These rows draw a bottom separator. The last row of each group (4 password, 10 like, 13
    // address) is left out, and so are the spacers.
    static const QList<int> lined{AvatarRow, NicknameRow, PhoneRow, AgeRow, GenderRow, RegionRow, SignatureRow, QrCodeRow};

    m_tableView = new MenuList(view());
    m_tableView->setObjectName(QStringLiteral("userInfoTable"));
    for (int row = 0; row < m_dataSource.size(); ++row) {
        const QString &title = m_dataSource.at(row);
        // The avatar row is 100 high to hold the 80x80 picture, other titled rows are 45, and the
        // spacers are 5.
        MenuRow *cell = title.isEmpty() ? new MenuRow(5)
                                        : new MenuRow(m_dataSourceImg.at(row), title, row == AvatarRow ? 100 : 45);
        if (row == AvatarRow) {
            m_headImgView = new QLabel;
            m_headImgView->setObjectName(QStringLiteral("headImgView"));
            m_headImgView->setFixedSize(80, 80);
            m_headImgView->setScaledContents(true);
            cell->setAccessoryView(m_headImgView);
        }
        cell->setBottomLine(lined.contains(row));
        // row is captured by value, so each cell reports its own index. Spacer rows also get the
        // action, but their indices reach the switch's default and do nothing.
        cell->setAction(this, [this, row] { didSelectRow(row); });
        m_tableView->addRow(cell);
        // This is called right after addRow, so the cell at this index already exists and its
        // detail is filled from m_userInfo.
        reloadRow(row);
    }
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(5, 0, 5, 0);
    column->addWidget(m_tableView);
}

void My_UserInfoController::backPage()
{
    // Nothing happens when the page is not inside a navigation stack.
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void My_UserInfoController::reloadRow(int row)
{
    // Returns early before the table exists and for an index that has no cell.
    MenuRow *cell = m_tableView ? m_tableView->row(row) : nullptr;
    if (!cell)
        return;
    switch (row) {
    case AvatarRow: {
        // An empty head path passes an empty QUrl, so the named placeholder image is shown instead
        // of a request.
        const QString head = text(m_userInfo, kKeyHead);
        RemoteImageCache::shared()->setImageWithURL(m_headImgView, head.isEmpty() ? QUrl() : AppServer::urlForPath(head),
                                                    ImageLibrary::named(QStringLiteral("chatListCellHead")));
        break;
    }
    case NicknameRow:
        cell->setDetail(text(m_userInfo, QStringLiteral("memberName")));
        break;
    case PhoneRow:
        cell->setDetail(text(m_userInfo, QStringLiteral("loginName")));
        break;
    case AgeRow: {
        const QString birthday = text(m_userInfo, QStringLiteral("birthday"));
        // The age is worked out from the stored birthday at each redraw. With no birthday the
        // detail is left blank rather than computed from an empty string.
        cell->setDetail(birthday.isEmpty() ? QString() : QString::number(Age::fromBirthday(birthday)));
        break;
    }
    case GenderRow:
        // Only 1 shows 男. Any other value, including a missing key (toInt gives 0), shows 女.
        cell->setDetail(m_userInfo.value(QStringLiteral("gender")).toInt() == 1 ? QStringLiteral("男") : QStringLiteral("女"));
        break;
    case RegionRow:
        cell->setDetail(text(m_userInfo, QStringLiteral("areCityName")));
        break;
    case SignatureRow:
        cell->setDetail(text(m_userInfo, QStringLiteral("signed")));
        break;
    case LikeRow:
        cell->setDetail(text(m_userInfo, QStringLiteral("playIds")));
        break;
    default:
        break;
    }
}

void My_UserInfoController::didSelectRow(int row)
{
    // Without a navigation controller no row does anything, not even the sheets and the pop-up
    // shown on this page.
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    const QString memberId = text(m_userInfo, QStringLiteral("id"));
    ViewController *page = nullptr;
    switch (row) {
    case AvatarRow:
        uploadHeadImage();
        return;
    case NicknameRow: {
        // Each editor gets its starting value, the member id and this page as delegate before it
        // is pushed, so an accepted change comes back through callBack_ModifyUserInfo.
        auto *editor = new My_updNickNameController;
        editor->setNickNameStr(text(m_userInfo, QStringLiteral("memberName")));
        editor->setMemberId(memberId);
        editor->setUserInfoDelegate(this);
        page = editor;
        break;
    }
    case PhoneRow: {
        // The phone page only receives the current login name and gets no delegate or member id.
        auto *phone = new My_updPhoneController;
        phone->setLoginName(text(m_userInfo, QStringLiteral("loginName")));
        page = phone;
        break;
    }
    case PasswordRow: {
        auto *editor = new My_updPWDController;
        editor->setOldPwd(text(m_userInfo, QStringLiteral("passWord")));
        editor->setMemberId(memberId);
        editor->setUserInfoDelegate(this);
        page = editor;
        break;
    }
    case AgeRow:
        createDatePickerView();
        return;
    case GenderRow:
        showGenderSheet();
        return;
    case RegionRow:
        // The city picker gets this page and the current city name, and its choice comes back in
        // SetCityCallBackGetCity.
        page = ScreenDirectory::make(Screen::CityPicker(this, text(m_userInfo, QStringLiteral("areCityName"))));
        break;
    case SignatureRow: {
        auto *editor = new My_SignController;
        editor->setSign(text(m_userInfo, QStringLiteral("signed")));
        editor->setMemberId(memberId);
        editor->setUserInfoDelegate(this);
        page = editor;
        break;
    }
    case LikeRow: {
        auto *editor = new My_LikeController;
        editor->setLike(text(m_userInfo, QStringLiteral("playIds")));
        editor->setMemberId(memberId);
        editor->setUserInfoDelegate(this);
        page = editor;
        break;
    }
    case QrCodeRow: {
        auto *card = new My_QrCodeController;
        const QString head = text(m_userInfo, kKeyHead);
        // Unlike the avatar row, which builds its URL with AppServer::urlForPath, the card
        // receives the base URL and the path joined as a plain string.
        card->setHeadUrl(head.isEmpty() ? QString() : AppServer::ServerBaseURL() + head);
        card->setName(text(m_userInfo, QStringLiteral("memberName")));
        page = card;
        break;
    }
    case AddressRow:
        page = ScreenDirectory::make(Screen::AddressList{});
        break;
    // Spacer rows and any index outside the enum end here without pushing anything.
    default:
        return;
    }
    if (page)
        navigation->pushViewController(page, true);
}

// The login name is taken from the page's copy, which picks the stored record to merge into, while
// the member id is read fresh from AppConfig.
void My_UserInfoController::modifyUserInfo(const QVariantMap &changes, std::function<void()> success,
                                           std::function<void()> refused)
{
    const QString loginName = text(m_userInfo, QStringLiteral("loginName"));
    const QString memberId = AppConfig::getUserInfoByKey(QStringLiteral("id")).toString();
    // If the merge into the stored record fails, m_userInfo stays as it was and success does not
    // run. refused is handed straight to send.
    MemberInfoChange::send(this, memberId, changes, [this, loginName, success](const QVariantMap &sent) {
        if (!MemberInfoChange::mergeIntoStoredRecord(loginName, sent))
            return;
        absorb(sent);
        if (success)
            success();
    }, refused);
}

// Each key is read back from AppConfig rather than taken from merged, so m_userInfo holds exactly
// what the stored record holds after the merge.
void My_UserInfoController::absorb(const QVariantMap &merged)
{
    // As stored: a password is kept only as its hash, on the page too.
    for (auto it = merged.cbegin(); it != merged.cend(); ++it)
        m_userInfo.insert(it.key(), AppConfig::getUserInfoByKey(it.key()));
}

// No request is sent here, because the child editor has already sent it. Only the merge, absorb
// and the redraw of the given row happen, and a failed merge leaves both the page and the row
// unchanged.
void My_UserInfoController::callBack_ModifyUserInfo(const QVariantMap &changes, int row)
{
    if (!MemberInfoChange::mergeIntoStoredRecord(text(m_userInfo, QStringLiteral("loginName")), changes))
        return;
    absorb(changes);
    reloadRow(row);
}

void My_UserInfoController::SetCityCallBackGetCity(const QVariantMap &city, const QVariantMap &province)
{
    // Only the city is used: its id and name go out as one change, and only the name is shown on
    // RegionRow.
    Q_UNUSED(province)
    const QVariantMap changes{{QStringLiteral("areCityId"), city.value(QStringLiteral("id")).toString()},
                              {QStringLiteral("areCityName"), city.value(QStringLiteral("name")).toString()}};
    modifyUserInfo(changes, [this] {
        NoticeHUD::showSuccess(QStringLiteral("修改成功"));
        reloadRow(RegionRow);
    });
}

void My_UserInfoController::callBackToolLikeBrandSelectItems(const QString &selectItems)
{
    // The answer ends with a comma, which chop(1) drops, so "3,5," becomes "3,5". An empty answer
    // stays empty.
    QString chosen = selectItems;
    if (!chosen.isEmpty())
        chosen.chop(1);
    QString stored = text(m_userInfo, QStringLiteral("playIds"));
    // The stored value is compared with its single quotes removed, so a stored "'3','5'" equals a
    // new "3,5" and nothing is sent.
    stored.remove(QLatin1Char('\''));
    if (chosen == stored)
        return;
    modifyUserInfo({{QStringLiteral("playIds"), chosen}});
}

void My_UserInfoController::showGenderSheet()
{
    auto *sheet = new ActionSheet(QStringLiteral("选择性别"), QStringLiteral("取消"), QString(),
                                  {QStringLiteral("男"), QStringLiteral("女")});
    sheet->setHandler(this, [this, sheet](int index) {
        // The cancel index and anything outside 0 to 1 are ignored.
        if (index == sheet->cancelButtonIndex() || index < 0 || index > 1)
            return;
        // Button 0 (男) maps to gender 1 and button 1 (女) to 0, the same 1 = 男 rule that reloadRow
        // uses.
        const int gender = index == 0 ? 1 : 0;
        // Choosing the gender already stored sends nothing.
        if (gender == m_userInfo.value(QStringLiteral("gender")).toInt())
            return;
        modifyUserInfo({{QStringLiteral("gender"), QString::number(gender)}}, [this] {
            NoticeHUD::showSuccess(QStringLiteral("修改成功"));
            reloadRow(GenderRow);
        });
    });
    sheet->showInView(view());
}

void My_UserInfoController::createDatePickerView()
{
    // The pop-up is built once, on the first tap, and the same instance is shown on every later
    // opening.
    if (!m_datePopup) {
        m_datePopup = new DatePopup(this);
        // The date passed in is ignored, because getTimeValue reads the date from the pop-up
        // itself.
        m_datePopup->setConfirmed(this, [this](const QDate &) { getTimeValue(); });
    }
    m_datePopup->show();
}

void My_UserInfoController::getTimeValue()
{
    if (!m_datePopup)
        return;
    m_datePopup->hide();
    // The date is formatted as yyyy-MM-dd, for example 1990-03-07. The stored birthday is compared
    // in that form, so confirming the same day again sends nothing.
    const QString birthday = m_datePopup->date().toString(QStringLiteral("yyyy-MM-dd"));
    if (birthday == text(m_userInfo, QStringLiteral("birthday")))
        return;
    modifyUserInfo({{QStringLiteral("birthday"), birthday}}, [this] {
        NoticeHUD::showSuccess(QStringLiteral("修改成功"));
        reloadRow(AgeRow);
    });
}

// Cancel only hides the pop-up, and nothing is sent.
void My_UserInfoController::qxGetTimeValue()
{
    if (m_datePopup)
        m_datePopup->hide();
}

bool My_UserInfoController::isCameraAvailable()
{
    return ImagePicker::isSourceTypeAvailable(ImagePicker::Source::Camera);
}

void My_UserInfoController::uploadHeadImage()
{
    auto *sheet = new ActionSheet(QStringLiteral("更换头像"), QStringLiteral("取消"), QString(),
                                  {QStringLiteral("从相册选择"), QStringLiteral("拍照")});
    // Index 0 opens the photo library and 1 opens the camera. Any other index does nothing.
    sheet->setHandler(this, [this](int index) {
        if (index == 0)
            openPicker(false);
        else if (index == 1)
            openPicker(true);
    });
    sheet->showInView(view());
}

void My_UserInfoController::openPicker(bool camera)
{
    // A camera request on a device without one shows the hint and creates no picker.
    if (camera && !isCameraAvailable()) {
        showHint(QStringLiteral("该设备没有摄像头"));
        return;
    }
    auto *picker = new ImagePicker(camera ? ImagePicker::Source::Camera : ImagePicker::Source::PhotoLibrary);
    picker->setAllowsEditing(true);
    // With this page as delegate, the chosen image arrives in imagePickerDidFinishPicking.
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void My_UserInfoController::imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items)
{
    Q_UNUSED(picker)
    if (items.isEmpty())
        return;
    const QImage image = items.first().image();
    // The picker has closed; the upload starts once its closing is over.
    Timer::singleShot(500, this, [this, image] { saveImage(image); });
}

void My_UserInfoController::saveImage(const QImage &image)
{
    // A null image stops before any HUD is shown.
    if (image.isNull())
        return;
    // Any HUD already showing is hidden first, so a single progress HUD covers the upload.
    hideHud();
    showHudInView(view(), QString());
    // Both the request's own failure path and a reply without success use this, so each hides the
    // HUD and shows the same error.
    auto failed = [this] {
        hideHud();
        NoticeHUD::showError(QStringLiteral("图片上传失败"));
    };
    AppServer::uploadImage(
        this, image, ServerRequest::Channel::Silent,
        [this, image, failed](const ImageUploadReply &reply) {
            if (!reply.success) {
                failed();
                return;
            }
            hideHud();
            // The new picture shows at once; a refused change brings the stored one back.
            if (m_headImgView)
                RemoteImageCache::shared()->setImageWithURL(m_headImgView, {}, QPixmap::fromImage(image));
            // Only the returned reply.url is stored under "head". m_userInfo has not been changed
            // at this point, so reloadRow(AvatarRow) on refusal reloads the previous head from it.
            modifyUserInfo(
                {{kKeyHead, reply.url}}, [] { NoticeHUD::showSuccess(QStringLiteral("头像修改成功")); },
                [this] { reloadRow(AvatarRow); });
        },
        failed);
}
