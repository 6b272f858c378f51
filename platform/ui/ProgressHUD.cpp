/*
 * Covers its host widget with an overlay that draws a dark rounded box, centred and shifted by a y
 * offset, holding a spinner, a progress ring or only text, plus a wrapped label. Each setter that
 * changes the content calls layoutBox, which computes m_box, m_ring and the children's geometry;
 * paintEvent then draws from those. A toast is a text box queued on the key window's message line
 * and shown for two seconds when its turn comes. Other boxes instead follow the message the window
 * draws and stop drawing while another message covers them. hideAnimated leaves the window's line
 * and deletes the box when asked to.
 */
#include "platform/ui/ProgressHUD.h"

#include "platform/foundation/Timer.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/Window.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace {
constexpr int kSpacing = 4;
constexpr int kMinBoxWidth = 0;
constexpr int kToastSeconds = 2;
constexpr int kToastMargin = 10;
constexpr int kRingSide = 37;
} // namespace

ProgressHUD *ProgressHUD::showToast(const QString &text, double yOffset)
{
    Window *host = Window::keyWindow();
    if (!host)
        return nullptr;
    auto *hud = new ProgressHUD(host);
    hud->setObjectName(QStringLiteral("toast"));
    hud->setUserInteractionEnabled(false);
    hud->setMode(Mode::Text);
    hud->setLabelText(text);
    hud->setMargin(kToastMargin);
    // Added to the current offset rather than replacing it.
    hud->setYOffset(hud->yOffset() + yOffset);
    hud->setRemoveFromSuperViewOnHide(true);
    // Read in full before a newer message takes its place; shown, and timed, from its turn.
    // A message from the start, so that it never hides beneath itself as waiting boxes do.
    hud->m_messageWindow = host;
    const bool taken = host->showMessage(
        hud, text, kToastSeconds * 1000,
        [hud] {
            hud->showAnimated(true);
            hud->hideAnimated(true, kToastSeconds);
        },
        [hud] { hud->hideAnimated(false); });
    // A toast the window does not take is deleted at once, and the caller gets nullptr, as when
    // there is no key window.
    if (!taken) {
        hud->m_messageWindow = nullptr;
        delete hud;
        return nullptr;
    }
    return hud;
}

ProgressHUD::ProgressHUD(QWidget *host)
    : QWidget(host)
    , m_spinner(new ActivityIndicator(ActivityIndicator::Style::WhiteLarge, this))
    , m_label(new PlainLabel(this))
    , m_hideTimer(new Timer(this))
{
    setObjectName(QStringLiteral("progressHUD"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_label->setObjectName(QStringLiteral("progressHUDLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    QFont font = m_label->font();
    font.setPixelSize(16);
    font.setBold(true);
    m_label->setFont(font);
    m_label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &Timer::timeout, this, [this] { hideAnimated(true); });
    // The filter keeps the overlay the size of its host through every resize.
    host->installEventFilter(this);
    setGeometry(host->rect());
    // Starts hidden; only showAnimated shows it.
    QWidget::setVisible(false);
}

void ProgressHUD::setMode(Mode mode)
{
    m_mode = mode;
    layoutBox();
}

void ProgressHUD::setProgress(double progress)
{
    // Values outside the range are held at the ends: 1.4 draws a full ring, -0.2 an empty one.
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

void ProgressHUD::setLabelText(const QString &text)
{
    m_label->setText(text);
    layoutBox();
}

QString ProgressHUD::labelText() const
{
    return m_label->text();
}

void ProgressHUD::setMargin(int margin)
{
    m_margin = margin;
    layoutBox();
}

void ProgressHUD::setYOffset(double offset)
{
    m_yOffset = offset;
    layoutBox();
}

void ProgressHUD::setUserInteractionEnabled(bool enabled)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

bool ProgressHUD::isUserInteractionEnabled() const
{
    return !testAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressHUD::showAnimated(bool)
{
    // Showing again cancels a pending delayed hide.
    m_hideTimer->stop();
    m_shown = true;
    m_covered = false;
    if (m_mode == Mode::Indeterminate)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
    layoutBox();
    raise();
    show();
    // A toast is itself on the message line; only other boxes watch what the window draws.
    if (!m_messageWindow)
        followMessages();
}

void ProgressHUD::followMessages()
{
    // Prefers the box's own top-level window and falls back to the key window.
    Window *line = qobject_cast<Window *>(window());
    if (!line)
        line = Window::keyWindow();
    // Reconnects only when the window changes, so the signal is connected at most once.
    if (line != m_coverWindow) {
        if (m_coverWindow)
            disconnect(m_coverWindow, &Window::drawnMessageChanged, this, nullptr);
        m_coverWindow = line;
        if (line)
            connect(line, &Window::drawnMessageChanged, this, &ProgressHUD::updateCovered);
    }
    updateCovered();
}

void ProgressHUD::updateCovered()
{
    QObject *drawn = m_coverWindow ? m_coverWindow->drawnMessage() : nullptr;
    // Covered only while shown and while a message other than this box is drawn; an unchanged
    // state returns before any layout work.
    const bool covered = m_shown && drawn && drawn != this;
    if (covered == m_covered)
        return;
    m_covered = covered;
    // Not even the spinner shows through the message's panel.
    if (m_mode == Mode::Indeterminate && !covered)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
    // Relayout hides the label while covered, and paintEvent then draws nothing.
    layoutBox();
}

void ProgressHUD::hideAnimated(bool)
{
    m_hideTimer->stop();
    // A message leaves the window's line, drawn or still waiting its turn.
    const QPointer<Window> line = std::exchange(m_messageWindow, nullptr);
    if (line)
        line->messageGone(this);
    if (!m_shown && !line)
        return;
    m_shown = false;
    m_covered = false;
    m_spinner->stopAnimating();
    hide();
    Q_EMIT wasHidden();
    // Deferred so that a call from the box's own hide timer does not delete the object inside that
    // timer's slot.
    if (m_removeOnHide)
        deleteLater();
}

void ProgressHUD::hideAnimated(bool, double delaySeconds)
{
    // Seconds become milliseconds: 2 gives 2000. The timer's timeout calls the immediate
    // hideAnimated.
    m_hideTimer->start(int(delaySeconds * 1000));
}

bool ProgressHUD::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ProgressHUD::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBox();
}

void ProgressHUD::layoutBox()
{
    const bool hasText = !m_label->text().isEmpty();
    m_label->setVisible(hasText && !m_covered);
    // Text wraps at the width less four margins: a 400-pixel overlay with margin 10 leaves 360.
    const int maxTextWidth = qMax(0, width() - 4 * m_margin);
    QSize text = hasText ? m_label->fontMetrics()
                               .boundingRect(QRect(0, 0, maxTextWidth, 10000), Qt::TextWordWrap, m_label->text())
                               .size()
                         : QSize();
    // The ring takes the spinner's place.
    const bool spinning = m_mode != Mode::Text;
    const QSize spinner = m_mode == Mode::Indeterminate ? m_spinner->sizeHint()
                          : m_mode == Mode::Determinate ? QSize(kRingSide, kRingSide)
                                                        : QSize();
    int contentWidth = qMax(text.width(), spinner.width());
    // The spacing is added only when both a spinner or ring and text are present.
    int contentHeight = text.height() + spinner.height() + (hasText && spinning ? kSpacing : 0);
    QSize box(qMax(contentWidth + 2 * m_margin, kMinBoxWidth), contentHeight + 2 * m_margin);
    if (spinning)  // the waiting box is square at least
        box = box.expandedTo(QSize(box.height(), box.width()));
    // Centred, then moved down by the offset: a 400x300 overlay with a 120x120 box and offset 0
    // puts the box at (140, 90).
    m_box = QRect(QPoint((width() - box.width()) / 2, int((height() - box.height()) / 2 + m_yOffset)), box);
    // The content is centred vertically inside the box, which squaring may have made taller than
    // the content.
    int y = m_box.top() + (box.height() - contentHeight) / 2;
    m_ring = QRect();
    if (spinning) {
        const QRect place(m_box.left() + (box.width() - spinner.width()) / 2, y, spinner.width(), spinner.height());
        if (m_mode == Mode::Determinate)
            m_ring = place;
        else
            m_spinner->setGeometry(place);
        y += spinner.height() + kSpacing;
    }
    // Without text the label gets a zero size, and layoutBox has already hidden it.
    m_label->setGeometry(m_box.left() + (box.width() - text.width()) / 2, y, text.width(), text.height());
    update();
}

void ProgressHUD::paintEvent(QPaintEvent *)
{
    if (m_covered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(m_box, 10, 10);
    painter.fillPath(path, QColor(0, 0, 0, 204));
    if (m_mode != Mode::Determinate || m_ring.isEmpty())
        return;
    // Inset by 2 so that the 2-pixel pen stays inside the ring's place.
    const QRectF ring = QRectF(m_ring).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Qt::white, 2));
    // From twelve o'clock, clockwise.
    painter.drawArc(ring, 90 * 16, -int(m_progress * 360 * 16));
}
