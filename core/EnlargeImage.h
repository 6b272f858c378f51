#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

class DimmingView;
class Timer;

// The app's one image viewer: a remote image enlarged to a square as wide as the window,
// centred on a dark layer; any touch closes it.
//     EnlargeImage::shareInstance()->showImageByURL(url)->showByAnimaDefault();
class EnlargeImage : public QObject {
    Q_OBJECT
public:
    static EnlargeImage *shareInstance();

    EnlargeImage();
    ~EnlargeImage() override;

    // Prepares the viewer for the image at `url`: from the image cache at once, else when
    // its download ends (a failed one leaves the square empty). An empty address does nothing.
    EnlargeImage *showImageByURL(const QString &url);
    void showByAnimaDefault();
    void hideByAnimaDefault();

    QString imageURL() const { return m_imageURL; }
    // Turns YES when the 0.1 s showing ends, NO when the 0.3 s hiding ends.
    bool isShown() const { return m_isShown; }
    QLabel *imageView() const { return m_imageView; }
    // The dark layer over the whole window.
    QWidget *view() const;

private:
    void updateImageForCellAtIndexPath(QLabel *imageView);
    void settle(bool shown, int ms);

    QPointer<DimmingView> m_view;
    QPointer<QLabel> m_imageView;
    QString m_imageURL;
    bool m_isShown = false;
    bool m_pendingShown = false;
    Timer *m_animation;
};
