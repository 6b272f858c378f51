#pragma once

#include "core/EMTextView.h"
#include "core/ImagePickerDelegate.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/PhotoBrowserDelegate.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QStringList>

class QWidget;

// "举报": reports an invitation (flag 1, its id) or a member (flag 2, their login name) with
// one of three reasons, a description and up to three photos, each uploaded as soon as it is
// picked. Closes itself 1.5 s after the report is taken.
class ReportController : public ViewController, public ImagePickerDelegate, public PhotoBrowserDelegate {
    Q_OBJECT
public:
    static constexpr int kMaximumPhotos = 3;
    static constexpr int kPhotoSide = 300;
    static constexpr int kSlotSide = 80;
    static constexpr int kReturnDelayMs = 1500;

    explicit ReportController(QObject *parent = nullptr);

    // Set by the opener before the push.
    int flag() const { return m_flag; }
    void setFlag(int flag) { m_flag = flag; }
    QString opMemeberId() const { return m_opMemeberId; }
    void setOpMemeberId(const QString &id) { m_opMemeberId = id; }

    QString currentPage() const { return m_currentPage; }
    // The stored photos, in the order their uploads succeeded: server path and picture.
    struct UploadedPhoto {
        QString url;
        QImage image;
    };
    QList<UploadedPhoto> uploadImages() const { return m_uploadImages; }
    int uploadsUnderWay() const { return int(m_uploading.size()); }

    QPushButton *reasonButton(int index) const;
    EMTextView *textView() const { return m_textView; }
    QWidget *photoView() const { return m_photoView; }
    QPushButton *submitBtn() const { return m_submitBtn; }
    // The strip's slots, left to right: photos first, then add buttons.
    QList<QPushButton *> photoButtons() const;
    QList<QPushButton *> addButtons() const;
    PhotoBrowser *photoBrowser() const { return m_browser; }

    void btnCLick(QPushButton *button);
    void imageBtnClick();
    void subBtnClick();
    void reloadFootView();
    void showImage();
    void backPage();

    void imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items) override;
    int numberOfPhotosInPhotoBrowser(PhotoBrowser *browser) override;
    std::optional<BrowserPhoto> photoBrowserPhotoAtIndex(PhotoBrowser *browser, int index) override;
    void photoBrowserDidDeletePhotoAtIndex(PhotoBrowser *browser, int index) override;

protected:
    void viewDidLoad() override;

private:
    void uploadImag(quint64 key, const QImage &image);
    void uploadEnded(quint64 key, const QString &url, const QImage &image);

    int m_flag = 0;
    QString m_opMemeberId;
    QString m_currentPage;
    QList<UploadedPhoto> m_uploadImages;
    // Uploads still out, oldest first; one dropped to make room is forgotten when it answers.
    QList<quint64> m_uploading;
    quint64 m_nextKey = 1;
    bool m_sending = false;

    QPointer<QScrollArea> m_scrollView;
    QList<QPointer<QPushButton>> m_reasons;
    QPointer<EMTextView> m_textView;
    QPointer<QWidget> m_photoView;
    QPointer<QPushButton> m_submitBtn;
    QPointer<PhotoBrowser> m_browser;
};
