#pragma once

#include <QWidget>

class QLabel;
class Timer;

// The square overlay in the middle of the chat screen while the member holds the record
// button: a level meter that follows the microphone every 0.05 s and a hint to slide up to
// cancel, red with the let-go hint while the finger is outside the button. It keeps itself in
// the middle of whatever it is shown on.
class DXRecordView : public QWidget {
    Q_OBJECT
public:
    explicit DXRecordView(const QRect &frame, QWidget *parent = nullptr);

    void recordButtonTouchDown();
    void recordButtonTouchUpInside();
    void recordButtonTouchUpOutside();
    void recordButtonDragInside();
    void recordButtonDragOutside();

    // One meter step: reads the recording's level and shows its image.
    void setVoiceImage();
    // "VoiceSearchFeedback001" for silence up to "...020" above 0.90, in steps of 0.05.
    static QString meterImageName(double level);

    QString hintText() const;
    bool hintIsRed() const { return m_red; }
    QString meterImage() const { return m_meterImage; }
    bool isMetering() const;

protected:
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // In the middle of its parent (the chat screen), at every size the parent takes.
    void centre();
    void setHint(const char *key, bool red);
    void showMeter(const QString &name);

    QLabel *m_meter;
    QLabel *m_hint;
    Timer *m_timer;
    QString m_meterImage;
    bool m_red = false;
};
