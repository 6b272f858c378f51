#pragma once

#include "platform/camera/VideoSinkView.h"
#include "platform/messaging/CallSession.h"
#include "platform/messaging/MessagingError.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

class CallVideoCapture;
class LoopingSound;
class Timer;

// The screen of one voice or video call, presented by the main tab bar. It rings while an
// incoming call waits, answers, rejects, hangs up, counts the talk time, mutes and switches
// the loudspeaker; a video call shows the partner's video, the member's own camera in a small
// window and, with "showCallInfo", the call's statistics. When the call ends it hands one call record to the chats
// ("insertCallMessage") and closes, posting "callControllerClose". A phone call arriving
// meanwhile ends the messaging call.
class CallViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kErrorAlertTag = 100;

    // initWithSession:isIncoming:
    CallViewController(const CallSession &session, bool isIncoming, QObject *parent = nullptr);
    ~CallViewController() override;

    // Without camera permission: the camera alert, and NO.
    static bool canVideo();

    // The session shown, with the last status reported.
    CallSession session() const { return m_session; }
    // False once the screen has let go of its session: later reports are ignored.
    bool holdsSession() const { return m_holdsSession; }
    bool isIncoming() const { return m_incoming; }
    // The partner's name as shown.
    QString chatter() const { return m_chatter; }
    void setChatter(const QString &chatter);

    // The partner's nickname and avatar from the profile cache; may come before the views exist.
    // The screen of an incoming call asks it itself, when it is made.
    void settingUserNameAndHeadImage();

    // Lets go of the session, stops timers and ring, posts "callControllerClose" and goes.
    void close();

    // The buttons.
    void answerAction();
    void rejectAction();
    void hangupAction();
    void silenceAction();
    void speakerOutAction();

    // "00:07", "01:15", "1:00:00".
    static QString durationText(int seconds);
    int timeLength() const { return m_timeLength; }
    bool isRinging() const;

    // Views, made with the screen's view.
    QLabel *statusLabel() const { return m_statusLabel; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *headerImageView() const { return m_headerImageView; }
    QWidget *topView() const { return m_topView; }
    QWidget *actionView() const { return m_actionView; }
    QPushButton *silenceButton() const { return m_silenceButton; }
    QPushButton *speakerOutButton() const { return m_speakerOutButton; }
    QPushButton *rejectButton() const { return m_rejectButton; }
    QPushButton *answerButton() const { return m_answerButton; }
    QPushButton *hangupButton() const { return m_hangupButton; }

    // Video calls.
    void viewTapAction();
    CallVideoCapture *videoCapture() const { return m_capture; }
    VideoSinkView *remoteVideoView() const { return m_openGLView; }
    VideoSinkView *smallView() const { return m_smallView; }
    QWidget *propertyView() const { return m_propertyView; }
    QList<QLabel *> statisticsLabels() const;
    bool isShowCallInfo() const { return m_showCallInfo; }
    bool refreshesStatistics() const;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void didClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupSubviews();
    void layoutSubviews();
    void showControls(const QList<QWidget *> &controls);
    void callStatusChanged(const CallSession &session, CallReason reason, const MessagingStatus &error);
    void accepted(const CallSession &session);
    void timeTimerAction();
    void insertMessageWithStr(const QString &text);
    void endCall(CallReason reason);
    void cellularCallIncoming();
    void beginRing();
    void stopRing();
    void stopTimers();
    void initializeCamera();
    void reloadPropertyData();
    void placePropertyView();
    void stopCamera();

    CallSession m_session;
    QString m_sessionPeer;
    bool m_incoming = false;
    QString m_chatter;
    QUrl m_avatarUrl;
    bool m_avatarHeld = false;
    int m_timeLength = 0;
    bool m_wasAccepted = false;
    bool m_recordPosted = false;
    bool m_closed = false;
    bool m_holdsSession = true;
    QString m_audioCategory;
    // Why the own camera could not start, told once the screen is up.
    QString m_cameraError;
    Timer *m_timeTimer;
    Timer *m_propertyTimer;
    bool m_showCallInfo = false;
    CallVideoCapture *m_capture = nullptr;
    LoopingSound *m_ringPlayer;
    QMetaObject::Connection m_callEvents;

    QPointer<QLabel> m_background;
    QPointer<QWidget> m_topView;
    QPointer<QLabel> m_statusLabel;
    QPointer<QLabel> m_timeLabel;
    QPointer<QLabel> m_headerImageView;
    QPointer<QLabel> m_nameLabel;
    QPointer<QWidget> m_actionView;
    QPointer<QPushButton> m_silenceButton;
    QPointer<QLabel> m_silenceLabel;
    QPointer<QPushButton> m_speakerOutButton;
    QPointer<QLabel> m_speakerOutLabel;
    QPointer<QPushButton> m_rejectButton;
    QPointer<QPushButton> m_answerButton;
    QPointer<QPushButton> m_hangupButton;
    QPointer<VideoSinkView> m_openGLView;
    QPointer<VideoSinkView> m_smallView;
    QPointer<QWidget> m_propertyView;
    QPointer<QLabel> m_sizeLabel;
    QPointer<QLabel> m_timedelayLabel;
    QPointer<QLabel> m_framerateLabel;
    QPointer<QLabel> m_lostcntLabel;
    QPointer<QLabel> m_localBitrateLabel;
    QPointer<QLabel> m_remoteBitrateLabel;
};
