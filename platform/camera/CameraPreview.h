#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class CameraSource;

// Shows a camera's picture filling the widget (cropped to keep its proportions). Without a
// picture (no camera, a refused or failed one) it shows a stand-in: a crossed-out camera and
// the screen's note, centred in the area the screen gives.
class CameraPreview : public QWidget {
    Q_OBJECT
public:
    explicit CameraPreview(QWidget *parent = nullptr);

    void setSource(CameraSource *source);
    CameraSource *source() const { return m_source; }

    // The note shown when the camera gives no picture, and where (widget coordinates; the
    // whole widget when empty).
    void setStandIn(const QString &text, const QRect &area = QRect());
    QString standInText() const { return m_standInText; }
    bool isShowingStandIn() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<CameraSource> m_source;
    QImage m_frame;
    QString m_standInText;
    QRect m_standInArea;
};
