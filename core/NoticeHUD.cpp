/*
 * Every static call goes through one shared instance. show() records a waiting content that is
 * drawn with a spinner at once unless a message is on screen. The success, error and prompt calls
 * enter the window's message line through queueMessage and are drawn only when the window calls
 * back. hudMake reuses or builds the widgets (hudCreate), lays them out (hudSize), centres them
 * (hudPosition) and raises them (hudShow). endMessage goes back to the waiting content or starts
 * the hide timer, whose end destroys every widget in hudGone; meanwhile updateCovered hides the
 * panel while the window draws a message that is not its own.
 */
#include "core/NoticeHUD.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
// The delay between hudHide and hudGone, when the widgets are destroyed.
constexpr int kAnimationMs = 150;
// The image label is fixed to this side, and hudSize puts its centre on the spinner's centre.
constexpr int kImageSide = 28;
// The caption is measured in a 200 by 300 px box: longer text wraps at 200 px and is clipped at
// 300 px high.
constexpr int kTextBoxWidth = 200;
constexpr int kTextBoxHeight = 300;
// The whole panel when there is no text, and its narrowest width when there is.
constexpr int kMinPanelSide = 100;

// The panel: black at 0.8, corner radius 10, clipped to its bounds.
class NoticePanel : public QWidget {
public:
    explicit NoticePanel(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("NoticeHUD"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        // 204 of 255 is the 0.8; the translucent background set in the constructor keeps the
        // corners outside the rounded path see-through.
        painter.fillPath(path, QColor(0, 0, 0, 204));
    }
};

// The dimming layer of a blocking panel: black at 0.2, swallowing every touch.
class DimLayer : public QWidget {
public:
    explicit DimLayer(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("NoticeHUDBackground"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    // 51 of 255 is the 0.2; hudCreate and hudPosition size this layer to the whole window.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 51)); }
};
} // namespace

NoticeHUD *NoticeHUD::shared()
{
    return SharedInstance<NoticeHUD>::holder().get();
}

void NoticeHUD::resetShared()
{
    SharedInstance<NoticeHUD>::holder().reset();
}

// The window is taken once here; queueMessage and hudCreate fetch the key window again if this
// QPointer has been cleared.
NoticeHUD::NoticeHUD()
    : m_window(Window::keyWindow())
    , m_selfHideTimer(new Timer(this))
    , m_hideAnimation(new Timer(this))
{
    m_selfHideTimer->setSingleShot(true);
    m_hideAnimation->setSingleShot(true);
    // Both timers are single shot: the first ends the message drawn, the second finishes hiding
    // through hudGone.
    connect(m_selfHideTimer, &Timer::timeout, this, &NoticeHUD::endMessage);
    connect(m_hideAnimation, &Timer::timeout, this, &NoticeHUD::hudGone);
}

NoticeHUD::~NoticeHUD()
{
    // Out of the window's line before the panel goes, the one drawn last, so that what the
    // line draws next is none of these.
    m_message = nullptr;
    // If messageGone deletes an entry, its destroyed handler removes it from m_queued, so the loop
    // walks a copy.
    const QList<QObject *> queued = m_queued;
    if (m_window) {
        for (qsizetype i = queued.size() - 1; i >= 0; --i)
            m_window->messageGone(queued.at(i));
    }
    hudDestroy();
}

Window *NoticeHUD::window() const
{
    return m_window;
}

void NoticeHUD::show(const QString &text)
{
    show(text, true);
}

void NoticeHUD::show(const QString &text, bool interaction)
{
    // Not queued: it replaces any earlier waiting content, so a second show() changes the caption
    // of the same spinner.
    shared()->startWaiting(Content{text, Image::None, interaction});
}

void NoticeHUD::showCustom(const QString &text, bool interaction)
{
    show(text, interaction);
}

void NoticeHUD::showSuccess(const QString &text)
{
    showSuccess(text, true);
}

void NoticeHUD::showSuccess(const QString &text, bool interaction)
{
    shared()->queueMessage(Content{text, Image::Success, interaction});
}

void NoticeHUD::showError(const QString &text)
{
    showError(text, true);
}

void NoticeHUD::showError(const QString &text, bool interaction)
{
    shared()->queueMessage(Content{text, Image::Error, interaction});
}

void NoticeHUD::showPrompt(const QString &text)
{
    showPrompt(text, true);
}

void NoticeHUD::showPrompt(const QString &text, bool interaction)
{
    shared()->queueMessage(Content{text, Image::Prompt, interaction});
}

void NoticeHUD::dismiss()
{
    // The check keeps a dismiss() made before any show from creating an instance only to stop it.
    if (SharedInstance<NoticeHUD>::holder().exists())
        shared()->stopWaiting();
}

int NoticeHUD::selfHideDelay(const QString &text)
{
    // For example "Saved", 5 UTF-16 units, stays 1200 + 250 = 1450 ms.
    return 1200 + 50 * int(text.size());
}

QString NoticeHUD::imageName(Image image)
{
    // None gives an empty name, so a plain message's key in the window's line is ":" followed by
    // its text.
    switch (image) {
    case Image::Success:
        return QStringLiteral("success");
    case Image::Error:
        return QStringLiteral("error");
    case Image::Prompt:
        return QStringLiteral("prompt");
    case Image::None:
        break;
    }
    return {};
}

QPixmap NoticeHUD::imageFor(Image image)
{
    switch (image) {
    case Image::Success:
        return ImageLibrary::named(QStringLiteral("hud_success"), QSize(kImageSide, kImageSide));
    case Image::Error:
        return ImageLibrary::named(QStringLiteral("hud_error"), QSize(kImageSide, kImageSide));
    case Image::Prompt:
        return ImageLibrary::named(QStringLiteral("组-3"), QSize(kImageSide, kImageSide));
    case Image::None:
        break;
    }
    return {};
}

void NoticeHUD::queueMessage(const Content &message)
{
    // With no window the message is dropped before any entry is made.
    if (!m_window)
        m_window = Window::keyWindow();
    if (!m_window)
        return;
    // The entry is this message's identity in the window's line; its parent is the HUD, so it goes
    // with the HUD at the latest.
    auto *entry = new QObject(this);
    // The first callback runs when the window draws the message; the second ends the panel only
    // while this entry is still the one drawn.
    const bool taken = m_window->showMessage(
        entry, imageName(message.image) + QLatin1Char(':') + message.text, selfHideDelay(message.text),
        [this, entry, message] {
            m_message = entry;
            hudMake(message, false);
            // Timed from when the message is drawn, not from when it was queued, so each message
            // gets its full time.
            m_selfHideTimer->start(selfHideDelay(message.text));
        },
        [this, entry] {
            if (m_message == entry)
                endMessage();
        });
    // When the window does not take the message there is nothing to track.
    if (!taken) {
        delete entry;
        return;
    }
    m_queued.append(entry);
    // However the entry is deleted (endMessage, the window, or the HUD), it leaves m_queued.
    connect(entry, &QObject::destroyed, this, [this, entry] { m_queued.removeOne(entry); });
}

void NoticeHUD::endMessage()
{
    QObject *entry = m_message;
    // Cleared before anything else, so updateCovered and the entry's end callback already see no
    // message drawn.
    m_message = nullptr;
    m_selfHideTimer->stop();
    if (m_waiting)
        hudMake(*m_waiting, true);
    else
        hudHide();
    // Out of the line last: the next message there may be drawn on this panel at once.
    delete entry;
}

void NoticeHUD::startWaiting(const Content &waiting)
{
    m_waiting = waiting;
    // While a message is drawn the waiting content only waits; endMessage brings it back with the
    // spinner.
    if (!m_message)
        hudMake(waiting, true);
}

void NoticeHUD::stopWaiting()
{
    // A message drawn stays its full time; only the spinner goes.
    m_waiting.reset();
    if (!m_message)
        hudHide();
}

void NoticeHUD::hudMake(const Content &content, bool spin)
{
    // A show during the hide animation keeps its panel instead of losing it to that animation.
    m_hideAnimation->stop();
    // Set before hudCreate, which reads it to decide whether a dimming layer is needed.
    m_interaction = content.interaction;
    hudCreate();
    // No window: nothing is drawn.
    if (!m_hud)
        return;
    m_label->setText(content.text);
    // An empty caption is hidden, so hudSize falls back to the plain square.
    m_label->setVisible(!content.text.isEmpty());
    m_image->setPixmap(imageFor(content.image));
    m_image->setAccessibleName(imageName(content.image));
    m_image->setVisible(content.image != Image::None);
    if (spin)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
    hudSize();
    hudPosition();
    hudShow();
}

void NoticeHUD::hudCreate()
{
    if (!m_window)
        m_window = Window::keyWindow();
    if (!m_window)
        return;
    if (!m_hud)
        m_hud = new NoticePanel(nullptr);
    // The dimming layer belongs to a blocking panel only: it comes and goes with what the
    // panel shows, so none outlives its notice.
    if (!m_interaction && !m_background) {
        m_background = new DimLayer(m_window);
        m_background->setGeometry(m_window->rect());
        m_hud->setParent(m_background);
        m_background->show();
    } else if (m_interaction && (m_background || !m_hud->parentWidget())) {
        m_hud->setParent(m_window);
        delete m_background.data();
    }
    // Each child is built once and reused by later hudMake calls until hudDestroy.
    if (!m_spinner)
        m_spinner = new ActivityIndicator(ActivityIndicator::Style::WhiteLarge, m_hud);
    if (!m_image) {
        m_image = new PlainLabel(m_hud);
        m_image->setObjectName(QStringLiteral("NoticeHUDImage"));
        m_image->setFixedSize(kImageSide, kImageSide);
    }
    if (!m_label) {
        m_label = new PlainLabel(m_hud);
        m_label->setObjectName(QStringLiteral("NoticeHUDLabel"));
        QFont font = m_label->font();
        font.setBold(true);
        font.setPixelSize(16);
        m_label->setFont(font);
        m_label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setWordWrap(true);
    }
}

void NoticeHUD::hudDestroy()
{
    // Through QPointer, so a widget already deleted with its parent is null here and skipped.
    delete m_label.data();
    delete m_image.data();
    delete m_spinner.data();
    delete m_hud.data();
    delete m_background.data();
}

void NoticeHUD::hudSize()
{
    // Without text the panel is 100 by 100, with the spinner or image centred at (50, 50).
    QSize panel(kMinPanelSide, kMinPanelSide);
    QRect labelFrame;
    const bool hasText = !m_label->text().isEmpty();
    if (hasText) {
        const QRect measured = m_label->fontMetrics().boundingRect(QRect(0, 0, kTextBoxWidth, kTextBoxHeight),
                                                                   Qt::TextWordWrap, m_label->text());
        const int textHeight = qMin(measured.height(), kTextBoxHeight);
        const int textWidth = qMin(measured.width(), kTextBoxWidth);
        // For example, text measuring 150 by 20 gives a 174 by 100 panel, with the label at (12,
        // 66) and the image centred at y 36.
        panel = QSize(textWidth + 24, textHeight + 80);
        labelFrame = QRect(12, 66, textWidth, textHeight);
        if (panel.width() < kMinPanelSide) {
            panel.setWidth(kMinPanelSide);
            // Text 40 px wide would give only 64: the label then spans the full 100 px, and its
            // centre alignment keeps the text centred.
            labelFrame = QRect(0, 66, kMinPanelSide, textHeight);
        }
    }
    m_hud->resize(panel);
    m_label->setGeometry(labelFrame);
    const QPoint centre(panel.width() / 2, hasText ? 36 : panel.height() / 2);
    m_spinner->move(centre - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
    m_image->move(centre - QPoint(kImageSide / 2, kImageSide / 2));
}

int NoticeHUD::keyboardHeight() const
{
    // Desktop windows have no on-screen keyboard covering them.
    return 0;
}

void NoticeHUD::hudPosition()
{
    const QSize screen = m_window->size();
    // With keyboardHeight 0 this is the middle of the window.
    const QPoint centre(screen.width() / 2, (screen.height() - keyboardHeight()) / 2);
    m_hud->move(centre - QPoint(m_hud->width() / 2, m_hud->height() / 2));
    if (m_background)
        m_background->setGeometry(m_window->rect());
}

void NoticeHUD::hudShow()
{
    // Raised within its parent, whether that is the dimming layer or the window.
    m_hud->raise();
    m_shown = true;
    // Over the screens; a waiting panel stays under a toast being read, out of sight.
    m_window->raiseNotice(m_background ? m_background.data() : m_hud.data());
    // UniqueConnection keeps repeated hudShow calls from stacking connections.
    connect(m_window, &Window::drawnMessageChanged, this, &NoticeHUD::updateCovered, Qt::UniqueConnection);
    updateCovered();
}

void NoticeHUD::updateCovered()
{
    if (!m_hud || !m_shown || !m_window)
        return;
    QObject *drawn = m_window->drawnMessage();
    // Visible when nothing is drawn or when what is drawn is this HUD's own message.
    m_hud->setVisible(!drawn || drawn == m_message);
}

void NoticeHUD::hudHide()
{
    // A hidden panel, or one already hiding, is left alone; hudMake stops this timer to cancel a
    // hide.
    if (!m_shown || m_hideAnimation->isActive())
        return;
    m_hideAnimation->start(kAnimationMs);
}

void NoticeHUD::hudGone()
{
    // Everything goes, so the next hudMake builds the panel afresh.
    hudDestroy();
    m_shown = false;
}
