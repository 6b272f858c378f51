/*
 * Runs one audio or video call's screen. The constructor subscribes to the messaging client's call
 * reports and takes over the process's single cellular-call observer. viewDidLoad builds the views
 * and, for video, the partner's picture, the own picture and a statistics panel; it also rings for
 * an incoming call. Reports for this session go through callStatusChanged: an error shows an alert
 * that ends the call, acceptance starts the call clock and the optional statistics refresh, and
 * disconnection posts one call record and closes. close() runs once, releases the camera, timers,
 * ring and audio, and dismisses the screen, while m_holdsSession keeps the report handler,
 * answering and frame pushing from acting on a session already let go.
 */
#include "chat/CallViewController.h"

#include "core/FormStyle.h"
#include "core/UserProfileManager.h"
#include "platform/camera/CallVideoCapture.h"
#include "platform/camera/VideoSinkView.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/CellularCallObserver.h"
#include "platform/kits/MediaPermissions.h"
#include "platform/media/AudioSession.h"
#include "platform/media/LoopingSound.h"
#include "platform/messaging/Message.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/TextLayout.h"

#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVideoSink>

#include <utility>

namespace {
// The process has one cellular-call observer: the newest call screen's.
QMetaObject::Connection &cellularObserver()
{
    // A function-local static gives one connection for the whole process, so each new call screen
    // can drop the previous screen's subscription before making its own.
    static QMetaObject::Connection connection;
    return connection;
}

QLabel *makeLabel(QWidget *parent, int fontSize, const QString &text = {})
{
    auto *label = new PlainLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(TextLayout::systemFont(fontSize));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

// Reject, answer and hang up: the app's action buttons, on the call's red.
QPushButton *makeRedButton(QWidget *parent, const char *titleKey)
{
    QPushButton *button = FormStyle::makeActionButton(Localization::text(titleKey), QColor(191, 48, 49), 0, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    return button;
}

QPushButton *makeToggle(QWidget *parent, const QString &image, const QString &selectedImage)
{
    auto *button = new QPushButton(parent);
    QIcon icon;
    icon.addPixmap(ImageLibrary::named(image, QSize(40, 40)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(ImageLibrary::named(selectedImage, QSize(40, 40)), QIcon::Normal, QIcon::On);
    button->setIcon(icon);
    button->setIconSize(QSize(40, 40));
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    button->hide();
    return button;
}

// Lays a dark veil of `alpha` under a view's texts, so that white and red texts stay readable
// over whatever the partner's picture shows behind them.
void veil(QWidget *view, int alpha)
{
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, alpha));
    view->setPalette(palette);
}
} // namespace

// m_sessionPeer and m_chatter both start as the peer. m_chatter may later become a nickname, while
// m_sessionPeer stays the addressee of the call record.
CallViewController::CallViewController(const CallSession &session, bool isIncoming, QObject *parent)
    : ViewController(parent)
    , m_session(session)
    , m_sessionPeer(session.peer)
    , m_incoming(isIncoming)
    , m_chatter(session.peer)
    , m_timeTimer(new Timer(this))
    , m_propertyTimer(new Timer(this))
    , m_ringPlayer(new LoopingSound(QUrl(QStringLiteral("qrc:/resources/sounds/callRing.wav")), this))
{
    // The call clock ticks once a second after acceptance. The statistics refresh every two
    // seconds, and only when "showCallInfo" is on.
    m_timeTimer->setInterval(1000);
    connect(m_timeTimer, &Timer::timeout, this, [this] { timeTimerAction(); });
    m_propertyTimer->setInterval(2000);
    connect(m_propertyTimer, &Timer::timeout, this, [this] { reloadPropertyData(); });
    // The handle is kept so that close() and the destructor can unsubscribe; reports about other
    // sessions are filtered out in callStatusChanged.
    m_callEvents = connect(MessagingClient::shared(), &MessagingClient::callStatusChanged, this,
                           [this](const CallSession &changed, CallReason reason, const MessagingStatus &error) {
                               callStatusChanged(changed, reason, error);
                           });
    // Drops whichever screen held the observer before. A screen made later takes the observer from
    // this one in turn, so a cellular call ends only the newest call screen.
    disconnect(cellularObserver());
    cellularObserver() = connect(CellularCallObserver::shared(), &CellularCallObserver::incomingCall, this,
                                 [this] { cellularCallIncoming(); });
    // A placed call is named by the tab bar that places it; a ringing one names its caller
    // here, so that the member sees who calls as the contact list names him.
    if (isIncoming)
        settingUserNameAndHeadImage();
}

CallViewController::~CallViewController()
{
    // The destructor unsubscribes and releases the ring and the camera even when the screen goes
    // away without close().
    disconnect(m_callEvents);
    stopRing();
    stopCamera();
}

bool CallViewController::canVideo()
{
    // Any state but an explicit denial lets video go ahead, an undecided permission included; only
    // a denial shows the alert and returns false.
    if (MediaPermissions::shared()->camera() != MediaPermissions::Permission::Denied)
        return true;
    (new AlertView(Localization::text("setting.cameraNoAuthority"), Localization::text("setting.cameraAuthority"),
                   Localization::text("ok"), {}))
        ->show();
    return false;
}

void CallViewController::setChatter(const QString &chatter)
{
    // The label does not exist yet when the constructor names an incoming caller; viewDidLoad then
    // reads m_chatter instead.
    m_chatter = chatter;
    if (m_nameLabel)
        m_nameLabel->setText(chatter);
}

void CallViewController::settingUserNameAndHeadImage()
{
    // Without a profile, the shown name stays the session's user name and the avatar stays the
    // placeholder.
    const std::optional<UserProfileEntity> profile = UserProfileManager::sharedInstance()->getUserProfileByUsername(m_chatter);
    if (!profile)
        return;
    // A profile without a nickname still names the partner: by the user name.
    if (!profile->nickname.isEmpty())
        setChatter(profile->nickname);
    // Called before the views exist: the avatar waits for them.
    m_avatarUrl = QUrl(profile->imageUrl);
    // This may run before the header view exists; m_avatarHeld tells setupSubviews to load
    // m_avatarUrl in place of the placeholder.
    m_avatarHeld = true;
    if (m_headerImageView)
        RemoteImageCache::shared()->setImageWithURL(m_headerImageView, m_avatarUrl,
                                                    ImageLibrary::named(QStringLiteral("chatListCellHead")));
}

// --- views

void CallViewController::viewDidLoad()
{
    setupSubviews();
    // initializeCamera adds the full-screen video views after the top and action views, so they
    // would cover them; the raise calls put the controls back on top.
    if (m_session.type == CallType::Video) {
        initializeCamera();
        m_topView->raise();
        m_actionView->raise();
        // The own camera's window reaches into the top area and stays unveiled above it.
        m_smallView->raise();
        veil(m_topView, 128);
        veil(m_actionView, 128);
        // Red on the partner's picture needs a darker ground than white does.
        veil(m_propertyView, 204);
        // The partner's pictures come made at the size the view fills.
        const auto showPartner = [this](QSize size) {
            MessagingClient::shared()->setRemoteVideoSink(m_session.sessionId, m_openGLView->videoSink(), size);
        };
        // The partner's sink is registered once at the current drawn size and again at every size
        // change.
        showPartner(m_openGLView->drawnSize());
        connect(m_openGLView, &VideoSinkView::drawnSizeChanged, this, showPartner);
    }
    if (m_incoming) {
        m_statusLabel->setText(Localization::text("call.waiting"));
        showControls({m_answerButton, m_rejectButton});
        // The member hears the call while it waits to be answered.
        beginRing();
    } else {
        m_statusLabel->setText(Localization::text("call.connecting"));
        showControls({m_hangupButton});
    }
}

void CallViewController::viewDidAppear(bool)
{
    // std::exchange empties the message as it is shown, so a later appearance does not repeat the
    // alert.
    if (!m_cameraError.isEmpty())
        (new AlertView(Localization::text("error"), std::exchange(m_cameraError, QString()), Localization::text("ok"), {}))->show();
}

void CallViewController::setupSubviews()
{
    QWidget *root = view();
    // White under the background picture; a style sheet here would paint every view above it
    // white too, and hide the picture behind the white texts.
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    root->setPalette(palette);
    m_background = new PlainLabel(root);
    m_background->setScaledContents(true);
    m_background->setPixmap(ImageLibrary::named(QStringLiteral("callBg")));

    m_topView = new QWidget(root);
    m_statusLabel = makeLabel(m_topView, 15);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_timeLabel = makeLabel(m_topView, 12);
    m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
    m_headerImageView = new PlainLabel(m_topView);
    m_headerImageView->setScaledContents(true);
    m_headerImageView->setStyleSheet(QStringLiteral("background: transparent;"));
    const QPixmap placeholder = ImageLibrary::named(QStringLiteral("chatListCellHead"));
    if (m_avatarHeld)
        RemoteImageCache::shared()->setImageWithURL(m_headerImageView, m_avatarUrl, placeholder);
    else
        m_headerImageView->setPixmap(placeholder);
    m_nameLabel = makeLabel(m_topView, 14, m_chatter);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));

    m_actionView = new QWidget(root);
    m_silenceButton = makeToggle(m_actionView, QStringLiteral("call_silence"), QStringLiteral("call_silence_h"));
    m_silenceLabel = makeLabel(m_actionView, 13, Localization::text("call.silence"));
    m_silenceLabel->hide();
    m_speakerOutButton = makeToggle(m_actionView, QStringLiteral("call_out"), QStringLiteral("call_out_h"));
    m_speakerOutLabel = makeLabel(m_actionView, 13, Localization::text("call.speaker"));
    m_speakerOutLabel->hide();
    m_rejectButton = makeRedButton(m_actionView, "call.reject");
    m_answerButton = makeRedButton(m_actionView, "call.answer");
    m_hangupButton = makeRedButton(m_actionView, "call.hangup");
    // Toggles flip themselves on click; the actions read the new state.
    connect(m_silenceButton, &QPushButton::clicked, this, [this] { silenceAction(); });
    connect(m_speakerOutButton, &QPushButton::clicked, this, [this] { speakerOutAction(); });
    connect(m_rejectButton, &QPushButton::clicked, this, [this] { rejectAction(); });
    connect(m_answerButton, &QPushButton::clicked, this, [this] { answerAction(); });
    connect(m_hangupButton, &QPushButton::clicked, this, [this] { hangupAction(); });

    // The filter on the root view re-lays the views on every resize and turns left-button taps
    // into viewTapAction.
    root->installEventFilter(this);
    layoutSubviews();
}

void CallViewController::layoutSubviews()
{
    QWidget *root = view();
    const int w = root->width();
    const int h = root->height();
    m_background->setGeometry(0, 0, w, h);
    m_topView->setGeometry(0, 0, w, 150);
    m_statusLabel->setGeometry(10, 20, w - 20, 20);
    m_timeLabel->setGeometry(0, 40, w, 15);
    m_headerImageView->setGeometry((w - 50) / 2, 60, 50, 50);
    m_nameLabel->setGeometry(0, 115, w, 20);
    // The action strip is the bottom 180 px, split into halves of l = w / 2. For w = 320, l = 160
    // and m = 60: the silence toggle sits at x 60 and the speaker toggle at x 220, each centred in
    // its half. Reject is at x 30, answer at x 190, and hangup at x 60 is 200 wide.
    m_actionView->setGeometry(0, h - 180, w, 180);
    const int l = w / 2;
    const int m = (l - 40) / 2;
    m_silenceButton->setGeometry(m, 20, 40, 40);
    m_silenceLabel->setGeometry(30, 65, l - 60, 20);
    m_speakerOutButton->setGeometry(l + m, 20, 40, 40);
    m_speakerOutLabel->setGeometry(l + 30, 65, l - 60, 20);
    m_rejectButton->setGeometry((l - 100) / 2, 115, 100, 40);
    m_answerButton->setGeometry(l + (l - 100) / 2, 115, 100, 40);
    m_hangupButton->setGeometry((w - 200) / 2, 115, 200, 40);
    if (m_openGLView)
        m_openGLView->setGeometry(0, 0, w, h);
    if (m_smallView)
        m_smallView->setGeometry(w - 90, 40, 80, w > 0 ? 80 * h / w : 0);
    if (m_propertyView) {
        // The panel is w − 20 wide and holds six labels in two columns of width half and three
        // rows of 30 px. Label i goes to column i % 2 and row i / 2; for w = 320, half = 140, and
        // the fifth label (i = 4) lands at (0, 60).
        const int half = (w - 40) / 2;
        m_propertyView->resize(w - 20, 90);
        const QList<QLabel *> labels = statisticsLabels();
        for (int i = 0; i < labels.size(); ++i)
            labels.at(i)->setGeometry((i % 2) * half, (i / 2) * 30, half, 30);
        placePropertyView();
    }
}

// --- video

void CallViewController::initializeCamera()
{
    QWidget *root = view();
    m_openGLView = new VideoSinkView(root);
    m_openGLView->setObjectName(QStringLiteral("remoteVideoView"));
    // Where the back end draws the member's picture itself (a test source stands in for the
    // camera), no camera opens.
    auto *ownPicture = new QVideoSink(this);
    // The back end's answer picks the source. True means it draws the member's picture into
    // ownPicture itself; false means the app opens the camera and pushes converted frames.
    if (MessagingClient::shared()->setLocalVideoSink(m_session.sessionId, ownPicture, {})) {
        m_smallView = new VideoSinkView(root, ownPicture);
        // Made at the small window's size, as the partner's are at the big one's.
        connect(m_smallView, &VideoSinkView::drawnSizeChanged, this, [this, ownPicture](QSize size) {
            MessagingClient::shared()->setLocalVideoSink(m_session.sessionId, ownPicture, size);
        });
    } else {
        delete ownPicture;
        // Camera frames are pushed only while this screen still holds an accepted session, so
        // frames before answering or after close() are dropped. A failed start with no message
        // gets the generic error text, so viewDidAppear still alerts.
        m_capture = new CallVideoCapture(this);
        m_smallView = new VideoSinkView(root, m_capture->videoSink());
        connect(m_capture, &CallVideoCapture::frameConverted, this, [this](const QByteArray &i420, int width, int height) {
            if (m_holdsSession && m_session.status == CallStatus::Accepted)
                MessagingClient::shared()->pushLocalVideoFrame(m_session.sessionId, i420, width, height);
        });
        // The call goes on with the partner's video and without own frames; the member is told
        // once the call screen is up, over it.
        if (!m_capture->start(&m_cameraError) && m_cameraError.isEmpty())
            m_cameraError = Localization::text("error");
    }
    m_smallView->setObjectName(QStringLiteral("smallView"));

    m_showCallInfo = UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("showCallInfo"));
    m_propertyView = new QWidget(root);
    m_propertyView->setObjectName(QStringLiteral("propertyView"));
    // The panel lets mouse events through, so taps on it still reach the root view's filter and
    // toggle the controls.
    m_propertyView->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QPointer<QLabel> *label : {&m_sizeLabel, &m_timedelayLabel, &m_framerateLabel, &m_lostcntLabel,
                                    &m_localBitrateLabel, &m_remoteBitrateLabel}) {
        *label = new PlainLabel(m_propertyView);
        (*label)->setFont(TextLayout::rowFont());
        (*label)->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    }
    // "showCallInfo" is read once for each screen: a changed setting applies only to the next
    // video call.
    m_propertyView->setVisible(m_showCallInfo);
    layoutSubviews();
}

QList<QLabel *> CallViewController::statisticsLabels() const
{
    if (!m_propertyView)
        return {};
    // The list's order sets each label's place in the grid in layoutSubviews. The list is empty
    // before a video call has built the panel.
    return {m_sizeLabel, m_timedelayLabel, m_framerateLabel, m_lostcntLabel, m_localBitrateLabel, m_remoteBitrateLabel};
}

bool CallViewController::refreshesStatistics() const
{
    // True only between an acceptance with the setting on and the next stopTimers.
    return m_propertyTimer->isActive();
}

void CallViewController::reloadPropertyData()
{
    if (!m_propertyView)
        return;
    // The figures are fetched anew from the messaging client on each tick; the size label reads
    // the localized prefix followed by, say, "640/480".
    const CallStats stats = MessagingClient::shared()->callStats(m_session.sessionId);
    m_sizeLabel->setText(QStringLiteral("%1%2/%3").arg(Localization::text("call.videoSize")).arg(stats.videoWidth).arg(stats.videoHeight));
    const auto line = [](const char *key, int value) { return Localization::text(key) + QString::number(value); };
    m_timedelayLabel->setText(line("call.videoTimedelay", stats.timeDelay));
    m_framerateLabel->setText(line("call.videoFramerate", stats.frameRate));
    m_lostcntLabel->setText(line("call.videoLostcnt", stats.lostPacketCount));
    m_localBitrateLabel->setText(line("call.videoLocalBitrate", stats.localBitrate));
    m_remoteBitrateLabel->setText(line("call.videoRemoteBitrate", stats.remoteBitrate));
}

// The panel sits just above the controls, or above the bottom edge while they are hidden.
void CallViewController::placePropertyView()
{
    if (!m_propertyView)
        return;
    // On a 568-high view with the controls shown, the action view's top is 388, so the panel's top
    // is 298; with the controls hidden it is 478.
    const int bottom = m_actionView && !m_actionView->isHidden() ? m_actionView->y() : view()->height();
    m_propertyView->move(10, bottom - 90);
}

void CallViewController::viewTapAction()
{
    // Audio calls have no video view, so taps do nothing there.
    if (!m_openGLView)
        return;
    m_topView->setHidden(!m_topView->isHidden());
    m_actionView->setHidden(!m_actionView->isHidden());
    placePropertyView();
}

void CallViewController::stopCamera()
{
    if (m_capture)
        m_capture->stop();
    // The sinks are detached from the session before the views that draw them are deleted.
    if (m_openGLView) {
        MessagingClient::shared()->setRemoteVideoSink(m_session.sessionId, nullptr, {});
        MessagingClient::shared()->setLocalVideoSink(m_session.sessionId, nullptr, {});
        delete m_openGLView.data();
    }
    delete m_smallView.data();
}

bool CallViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Both branches need the loaded view; the base filter still sees every event.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize)
        layoutSubviews();
    // A tap on the video (not on a control) shows or hides the controls.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        viewTapAction();
    return ViewController::eventFilter(watched, event);
}

void CallViewController::showControls(const QList<QWidget *> &controls)
{
    for (QWidget *control : controls) {
        control->show();
        control->raise();
    }
}

// --- the call's course

void CallViewController::callStatusChanged(const CallSession &changed, CallReason reason, const MessagingStatus &error)
{
    // Reports about another session, or arriving after this screen let go of its own, are ignored.
    if (!m_holdsSession || changed.sessionId != m_session.sessionId)
        return;
    hideHud();
    stopRing();
    if (error) {
        // The call is over: its time and figures stop here, not when the member taps the alert.
        stopTimers();
        if (m_statusLabel)
            m_statusLabel->setText(Localization::text("call.connectFailed"));
        insertMessageWithStr(Localization::text("call.failed"));
        auto *alert = new AlertView(Localization::text("error"), error->description, Localization::text("ok"), {});
        alert->setTag(kErrorAlertTag);
        alert->setHandler(this, [this](int) {
            // The check is repeated because close() or a cellular call may have let go of the
            // session while the alert was up; otherwise the call is ended as failed and the screen
            // closes.
            if (!m_holdsSession)
                return;
            m_holdsSession = false;
            MessagingClient::shared()->endCall(m_session.sessionId, CallReason::Failed);
            close();
        });
        alert->show();
        return;
    }
    // Only the status is copied from the report; the connect type is taken in accepted().
    m_session.status = changed.status;
    if (changed.status == CallStatus::Disconnected) {
        if (m_statusLabel)
            m_statusLabel->setText(Localization::text("call.suspended"));
        const char *key = "call.over";
        // A call that was answered is over however short it was.
        if (!m_wasAccepted && m_timeLength == 0) {
            // Before any answer, the reason picks the record: a rejection records "call.rejected"
            // and a hang-up "call.cancel". After acceptance every reason records "call.over".
            switch (reason) {
            case CallReason::Busy:
                key = "call.in";
                break;
            case CallReason::Rejected:
                key = "call.rejected";
                break;
            case CallReason::Hangup:
                key = "call.cancel";
                break;
            default:
                break;
            }
        }
        // The record is posted at most once and close() runs once, so a repeated disconnection
        // report changes nothing.
        insertMessageWithStr(Localization::text(key));
        close();
    } else if (changed.status == CallStatus::Accepted) {
        accepted(changed);
    }
}

void CallViewController::accepted(const CallSession &session)
{
    // m_wasAccepted keeps an answered call's record as "over" even when disconnection comes before
    // the clock's first tick.
    m_wasAccepted = true;
    m_session.connectType = session.connectType;
    if (m_statusLabel) {
        const char *key = session.connectType == CallConnectType::Relayed ? "call.speak.relay"
            : session.connectType == CallConnectType::Direct             ? "call.speak.direct"
                                                                         : "call.speak";
        m_statusLabel->setText(Localization::text(key));
    }
    // The clock restarts from zero at each acceptance report.
    m_timeLength = 0;
    m_timeTimer->start();
    if (m_capture)
        m_capture->setAccepted(true);
    if (m_showCallInfo && m_propertyView) {
        reloadPropertyData();
        m_propertyTimer->start();
    }
    // The state above changes even without views, but the buttons exist only once the view is
    // loaded.
    if (!isViewLoaded())
        return;
    if (m_incoming) {
        m_answerButton->hide();
        m_rejectButton->hide();
        showControls({m_hangupButton});
    }
    showControls({m_silenceButton, m_silenceLabel, m_speakerOutButton, m_speakerOutLabel});
}

void CallViewController::timeTimerAction()
{
    ++m_timeLength;
    if (m_timeLabel)
        m_timeLabel->setText(durationText(m_timeLength));
}

// Examples: 45 gives "00:45", 125 gives "02:05", and 3725 gives "1:02:05". Hours are not
// zero-padded.
QString CallViewController::durationText(int seconds)
{
    const int h = seconds / 3600;
    const int m = (seconds % 3600) / 60;
    const int s = seconds % 60;
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (seconds < 60)
        return QStringLiteral("00:") + two(s);
    if (seconds < 3600)
        return two(m) + QLatin1Char(':') + two(s);
    return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

// One record per call, whatever reports follow.
void CallViewController::insertMessageWithStr(const QString &text)
{
    if (m_recordPosted)
        return;
    m_recordPosted = true;
    // The record is addressed to the session peer, not to m_chatter, which may hold a nickname by
    // now.
    Message record = Message::make(m_sessionPeer, ChatType::Single, MessageBody::forText(text));
    // The member's own record in the partner's conversation, as a sent message is.
    record.from = MessagingClient::shared()->loginInfo().username;
    record.isRead = true;
    record.deliveryState = DeliveryState::Delivered;
    NotificationCenter::defaultCenter()->postNotification(QStringLiteral("insertCallMessage"), QVariant::fromValue(record));
}

// --- buttons

void CallViewController::answerAction()
{
    if (!m_holdsSession)
        return;
    // The screen's HUD while the call is put through: the call's next report (通话中, or its end)
    // closes it, where the toast's own 2 s kept it over a call already talking.
    setHUD(ProgressHUD::showToast(Localization::text("call.init")));
    stopRing();
    AudioSession *audio = AudioSession::shared();
    // The previous category is kept for hangupAction to restore. The session is switched and
    // activated only when the category differs.
    m_audioCategory = audio->category();
    if (m_audioCategory != AudioSession::PlayAndRecord) {
        audio->setCategory(AudioSession::PlayAndRecord);
        audio->setActive(true);
    }
    // The screen waits for the Accepted report before it swaps the buttons and starts the clock.
    MessagingClient::shared()->answerCall(m_session.sessionId);
}

void CallViewController::rejectAction()
{
    // Only the call clock stops here; the statistics timer is stopped by close() once the end is
    // confirmed.
    m_timeTimer->stop();
    stopRing();
    showHint(Localization::text("call.rejected"));
    endCall(CallReason::Rejected);
}

void CallViewController::hangupAction()
{
    if (m_openGLView)
        m_openGLView->hide();
    stopTimers();
    stopRing();
    showHint(Localization::text("call.dealloc"));
    AudioSession *audio = AudioSession::shared();
    // An empty saved category (the call was never answered here) leaves the category as it is.
    if (!m_audioCategory.isEmpty())
        audio->setCategory(m_audioCategory);
    audio->setActive(true);
    endCall(CallReason::Hangup);
}

// A refused request closes at once, without a record; otherwise the disconnection report does.
void CallViewController::endCall(CallReason reason)
{
    if (MessagingClient::shared()->endCall(m_session.sessionId, reason))
        close();
}

void CallViewController::silenceAction()
{
    MessagingClient::shared()->setCallMuted(m_session.sessionId, m_silenceButton->isChecked());
}

void CallViewController::speakerOutAction()
{
    AudioSession *audio = AudioSession::shared();
    // Checked routes the sound to the loudspeaker; unchecked removes the override.
    audio->overrideOutputAudioPort(m_speakerOutButton->isChecked() ? AudioSession::OutputOverride::Speaker
                                                                   : AudioSession::OutputOverride::None);
    audio->setActive(true);
}

void CallViewController::cellularCallIncoming()
{
    if (!m_holdsSession)
        return;
    qDebug() << "Call is incoming";
    m_timeTimer->stop();
    stopRing();
    // Let go first: the report of this end is then ignored and leaves no record.
    m_holdsSession = false;
    MessagingClient::shared()->endCall(m_session.sessionId, CallReason::Hangup);
    close();
}

// --- ring and close

void CallViewController::beginRing()
{
    m_ringPlayer->play();
}

void CallViewController::stopRing()
{
    m_ringPlayer->stop();
}

bool CallViewController::isRinging() const
{
    return m_ringPlayer->isPlaying();
}

void CallViewController::stopTimers()
{
    m_timeTimer->stop();
    m_propertyTimer->stop();
}

void CallViewController::close()
{
    // close() is reached from disconnection, the error alert, a cellular call and a refused end
    // request; m_closed makes every later call do nothing.
    if (m_closed)
        return;
    m_closed = true;
    // Letting go first makes any later report for this session ignored.
    m_holdsSession = false;
    if (m_capture)
        m_capture->setAccepted(false);
    if (m_propertyView)
        m_propertyView->hide();
    hideHud();
    stopTimers();
    stopRing();
    stopCamera();
    AudioSession::shared()->setActive(false);
    disconnect(m_callEvents);
    // The notification is posted with no payload, before the screen is dismissed.
    NotificationCenter::defaultCenter()->postNotification(QStringLiteral("callControllerClose"));
    dismissViewControllerAnimated(true);
}

void CallViewController::didClose()
{
    stopTimers();
    stopRing();
}
