#pragma once

#include "contacts/UserProfileViewControllerDelegate.h"
#include "platform/ui/PhotoBrowserDelegate.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantMap>

// Another member's profile from the app server's member record: avatar, name, age and
// gender, a masked id, region, signature and favourite games; one button opens the chat
// with a buddy or asks anyone else to be friends; the bar offers a report. The record it
// receives refreshes the profile cache.
class UserProfileViewController : public ViewController, public PhotoBrowserDelegate {
    Q_OBJECT
public:
    explicit UserProfileViewController(const QString &username, QObject *parent = nullptr);

    QString username() const { return m_username; }
    QString nickname() const { return m_nickname; }
    QVariantMap userInfo() const { return m_userInfo; }
    QPushButton *addFriend() const { return m_addFriend; }
    void setUserProfileDelegate(UserProfileViewControllerDelegate *delegate) { m_delegate = delegate; }

    // "ID：" and the user name, its middle four hidden when it has 11 characters.
    static QString maskedId(const QString &username);
    // The badge image for the record's "gender": "nan" for a non-zero number, else "nv".
    static QString genderImage(const QVariant &gender);
    // Height of a value row: 50, or the wrapped text's height plus 20 when over 30.
    static int valueRowHeight(const QString &value, int width);

    QLabel *avatar() const { return m_avatar; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *idLabel() const { return m_idLabel; }
    QPushButton *ageBadge() const { return m_ageBadge; }
    QPushButton *headButton() const { return m_headButton; }
    // The value label of row 1 (region), 2 (signature) or 3 (favourite games).
    QLabel *valueLabel(int row) const { return m_valueLabels.value(row - 1); }
    QWidget *footer() const { return m_footer; }

    void report();
    void sendMessageMethod();
    void addFriendMethod();
    // The avatar full screen: the record's "head" with its "nickName" as caption, or no photo.
    void amplificationHeadImage();
    void back();

    const QList<BrowserPhoto> &photos() const { return m_photos; }
    int numberOfPhotosInPhotoBrowser(PhotoBrowser *browser) override;
    std::optional<BrowserPhoto> photoBrowserPhotoAtIndex(PhotoBrowser *browser, int index) override;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void getUserInfo();
    void layOut();

    QString m_username;
    QString m_nickname;
    QVariantMap m_userInfo;
    UserProfileViewControllerDelegate *m_delegate = nullptr;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_content;
    QPointer<QLabel> m_avatar;
    QPointer<QPushButton> m_headButton;
    QPointer<QLabel> m_nameLabel;
    QPointer<QPushButton> m_ageBadge;
    QPointer<QLabel> m_idLabel;
    QList<QLabel *> m_valueLabels;
    QList<QWidget *> m_panels;
    QPointer<QWidget> m_footer;
    QPointer<QPushButton> m_addFriend;
    QList<BrowserPhoto> m_photos;
};
