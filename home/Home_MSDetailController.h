#pragma once

#include "core/ServerPageController.h"
#include "platform/ui/PhotoBrowserDelegate.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVariantList>

// One teacher: the app server's profile page of the teacher, "查看评论" and "预订" under it,
// the share item, and the photo gallery the page opens with a list of photo records.
class Home_MSDetailController : public ServerPageController, public PhotoBrowserDelegate {
    Q_OBJECT
public:
    explicit Home_MSDetailController(QObject *parent = nullptr);

    // Set by the opener before the push.
    QString teacherId() const { return m_teacherId; }
    void setTeacherId(const QString &teacherId) { m_teacherId = teacherId; }
    QString teacherTitle() const { return m_teacherTitle; }
    void setTeacherTitle(const QString &teacherTitle) { m_teacherTitle = teacherTitle; }

    // The photos of the gallery last opened.
    QList<BrowserPhoto> photos() const { return m_photos; }

    QPushButton *lookCommentButton() const { return m_lookComment; }
    QPushButton *reservationButton() const { return m_reservation; }

    void fenxiang();
    void lookCommentMethod();
    void reservationTeacherMethod();
    // The page's photo records: each with "imgUrl" becomes a photo, the rest are skipped; the
    // photo browser opens on the first.
    void amplificationHeadImage(const QVariantList &records);

    int numberOfPhotosInPhotoBrowser(PhotoBrowser *browser) override;
    std::optional<BrowserPhoto> photoBrowserPhotoAtIndex(PhotoBrowser *browser, int index) override;

    void handleBridgeMessage(const QString &url) override;

protected:
    void viewDidLoad() override;

private:
    QString m_teacherId;
    QString m_teacherTitle;
    QList<BrowserPhoto> m_photos;
    QPointer<QPushButton> m_lookComment;
    QPointer<QPushButton> m_reservation;
};
