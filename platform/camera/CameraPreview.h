#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class CameraSource;
class QTextLayout;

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
    // whole widget when empty). Characters joined by U+2060 WORD JOINER stay on one line.
    void setStandIn(const QString &text, const QRect &area = QRect());
    // The note as it reads, without its joiners.
    QString standInText() const;
    bool isShowingStandIn() const;
    // The note's lines as drawn and read: broken at its line feeds and where its width ends,
    // never between joined characters.
    QStringList standInLines() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the note out in its place below the camera drawn in `area`.
    void layOutNote(QTextLayout &layout, const QRect &area) const;

    QPointer<CameraSource> m_source;
    QImage m_frame;
    QString m_standInText;
    QRect m_standInArea;
};
