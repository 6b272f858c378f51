#pragma once

#include "core/ImagePickerDelegate.h"
#include "core/MenuRow.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QList>
#include <QPointer>

class AlertView;

// The member's own messaging profile: the avatar (replaced by a photo from the camera or the
// library, cropped by the member and stored in the profile store) and the nickname, which is
// both the push nickname and the cached profile's nickname.
class UserProfileEditViewController : public ViewController, public ImagePickerDelegate {
    Q_OBJECT
public:
    enum Row { AvatarRow, NicknameRow, RowCount };

    using ViewController::ViewController;

    void didSelectRow(int row);
    // Row 0's sheet: the camera (when there is one) or the photo library.
    void showPhotoSource();
    void openPicker(bool camera);
    void editNickname();
    // The nickname alert's answer.
    void saveNickname(const QString &nickname);
    // Redraws both rows from the profile cache.
    void reloadData();

    MenuList *tableView() const { return m_tableView; }
    MenuRow *row(int row) const { return m_rows.value(row); }
    QLabel *headImageView() const { return m_headImageView; }
    QLabel *usernameLabel() const { return m_usernameLabel; }

    void imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items) override;

protected:
    void viewDidLoad() override;

private:
    void upload(const QImage &photo);

    QPointer<MenuList> m_tableView;
    QList<QPointer<MenuRow>> m_rows;
    QPointer<QLabel> m_headImageView;
    QPointer<QLabel> m_usernameLabel;
};
