#pragma once

#include "core/ImagePickerDelegate.h"
#include "core/MenuRow.h"
#include "core/SetCityControllerDelegate.h"
#include "member/My_UserInfoControllerDelegate.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class DatePopup;

// "个人信息": the member's own record, row by row, and the hub from which each field changes.
// Avatar, birthday, gender and region change here; the other fields on child pages that
// report back through My_UserInfoControllerDelegate. Every change is merged only once the
// server accepted it, and only its row is redrawn.
class My_UserInfoController : public ViewController,
                              public My_UserInfoControllerDelegate,
                              public SetCityControllerDelegate,
                              public ImagePickerDelegate {
    Q_OBJECT
public:
    explicit My_UserInfoController(QObject *parent = nullptr);
    ~My_UserInfoController() override;

    enum Row {
        AvatarRow = 1,
        NicknameRow = 2,
        PhoneRow = 3,
        PasswordRow = 4,
        AgeRow = 6,
        GenderRow = 7,
        RegionRow = 8,
        SignatureRow = 9,
        LikeRow = 10,
        QrCodeRow = 12,
        AddressRow = 13,
    };

    void callBack_ModifyUserInfo(const QVariantMap &changes, int row) override;
    void SetCityCallBackGetCity(const QVariantMap &city, const QVariantMap &province) override;
    void imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items) override;

    // The page's change request: "memberId" added; merged into the stored record and the
    // page's copy once the server accepts it, then `success` runs; `refused` after any other
    // ending.
    void modifyUserInfo(const QVariantMap &changes, std::function<void()> success = {},
                        std::function<void()> refused = {});  // modifyUserInfo:withSuccess:
    // The favourite-card-type picker's answer: the chosen ids, each followed by ",".
    void callBackToolLikeBrandSelectItems(const QString &selectItems);
    // Avatar flow steps.
    void uploadHeadImage();
    static bool isCameraAvailable();
    void saveImage(const QImage &image);
    // Birthday pop-up: open, confirm, cancel.
    void createDatePickerView();
    void getTimeValue();
    void qxGetTimeValue();
    void didSelectRow(int row);

    QVariantMap userInfo() const { return m_userInfo; }
    MenuList *tableView() const { return m_tableView; }
    QLabel *headImgView() const { return m_headImgView; }
    DatePopup *datePopup() const { return m_datePopup; }
    QStringList dataSource() const { return m_dataSource; }

protected:
    void viewDidLoad() override;

private:
    void reloadRow(int row);
    // Takes the merged keys into the page's copy, as the stored record now holds them.
    void absorb(const QVariantMap &merged);
    void showGenderSheet();
    void openPicker(bool camera);
    void backPage();

    QVariantMap m_userInfo;
    QStringList m_dataSource;
    QStringList m_dataSourceImg;
    QPointer<MenuList> m_tableView;
    QPointer<QLabel> m_headImgView;
    DatePopup *m_datePopup = nullptr;
};
