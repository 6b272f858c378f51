#pragma once

#include "chat/EMChatBaseBubbleView.h"

#include <QPixmap>
#include <QStringList>

class QLabel;
class Timer;

// A voice message: a speaker, the duration ("7'") and, on a received note not yet played, a red
// dot. While the model plays the speaker steps through four frames a second.
class EMChatAudioBubbleView : public EMChatBaseBubbleView {
    Q_OBJECT
public:
    explicit EMChatAudioBubbleView(QWidget *parent = nullptr);

    void setModel(const MessageModelPtr &model) override;
    QSize sizeThatFits(const QSize &size) const override;
    static double heightForBubbleWithObject(const MessageModel &model);

    // The frames run while the bubble is on screen.
    void startAudioAnimation();
    void stopAudioAnimation();
    bool isAnimating() const { return m_animating; }
    // The image shown now: the still one, or one of the four frames.
    QString speakerImageName() const { return m_shownName; }

    QLabel *timeLabel() const { return m_timeLabel; }
    QWidget *isReadView() const { return m_isReadView; }
    QLabel *animationImageView() const { return m_animationImageView; }

protected:
    void bubbleViewPressed(const QPoint &point) override;
    void layoutSubviews() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showImage(const QString &name);
    void nextFrame();

    QLabel *m_animationImageView;
    QLabel *m_timeLabel;
    QWidget *m_isReadView;
    Timer *m_timer;
    QString m_stillName;
    QStringList m_frameNames;
    QString m_shownName;
    int m_frame = 0;
    bool m_animating = false;
};
