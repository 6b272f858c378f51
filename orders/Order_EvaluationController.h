#pragma once

#include "core/EMTextView.h"
#include "core/ImagePickerDelegate.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <array>

// "订单评价": one to five stars, a text and up to three photos for an order the member has
// received. Each photo is uploaded as soon as it is picked; the evaluation itself goes out once
// every photo shown is stored, then the member is taken back to the order list.
class Order_EvaluationController : public ViewController, public ImagePickerDelegate {
    Q_OBJECT
public:
    static constexpr int kMaximumPhotos = 3;
    static constexpr int kPhotoSide = 200;

    explicit Order_EvaluationController(QObject *parent = nullptr);

    // Set by the opener before the push: the order kind ("0", "1", "2"), the order, and the
    // hall, teacher or product evaluated.
    QString orderType() const { return m_orderType; }
    void setOrderType(const QString &type) { m_orderType = type; }
    QString orderId() const { return m_orderId; }
    void setOrderId(const QString &orderId) { m_orderId = orderId; }
    QString mainId() const { return m_mainId; }
    void setMainId(const QString &mainId) { m_mainId = mainId; }

    int starCount() const { return m_starCount; }
    // The photos shown, in strip order, and the stored path of each (empty while its upload is out).
    QList<QImage> uploadImages() const;
    QStringList uploadImagesURL() const;
    int uploadsUnderWay() const;

    QScrollArea *scrollView() const { return m_scrollView; }
    QPushButton *star(int index) const { return m_stars.at(index); }
    EMTextView *evaluation() const { return m_evaluation; }
    QWidget *footView() const { return m_footView; }
    QPushButton *submitButton() const { return m_submitButton; }
    // The strip's current pieces, left to right.
    QList<QPushButton *> addButtons() const;
    QList<QLabel *> photoViews() const;
    QList<QPushButton *> deleteButtons() const;

    void starButtonClick(int stars);
    void photoButtonClick();
    void photoDeleteButtonClick(int position);
    void submitButtonClick();
    void reloadFootView();

    // ImagePickerDelegate
    void imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items) override;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Photo {
        quint64 key = 0;
        QImage image;
        QString url;
        bool uploading = true;
    };

    void buildViews();
    void uploadImag(quint64 key, const QImage &image);
    void uploadEnded(quint64 key, const QString &url);
    qsizetype indexOf(quint64 key) const;
    // Sends once nothing is uploading any more (after a submit tap that had to wait).
    void sendWhenStored();
    void send();

    QString m_orderType;
    QString m_orderId;
    QString m_mainId;
    int m_starCount = 0;
    QList<Photo> m_photos;
    quint64 m_nextKey = 1;
    enum class Submit { Idle, WaitingForUploads, Sending, Done };
    Submit m_submit = Submit::Idle;

    QPointer<QScrollArea> m_scrollView;
    std::array<QPointer<QPushButton>, 5> m_stars;
    QPointer<EMTextView> m_evaluation;
    QPointer<QWidget> m_footView;
    QPointer<QPushButton> m_submitButton;
};
