/*
 * Draws a button whose image, background, title and title colour can differ per control state, and
 * emits touch-style signals from mouse input. Each setter stores a value in the map for its state
 * and repaints. paintEvent picks every part through pick, which falls back to the Normal entry.
 * The press, move and release handlers share m_tracking and m_inside, so moves and releases count
 * only after a left press on this button.
 */
#include "platform/ui/ControlButton.h"

#include <QMouseEvent>
#include <QPainter>

ControlButton::ControlButton(QWidget *parent)
    : QAbstractButton(parent)
{
}

void ControlButton::setImage(const QPixmap &image, State state)
{
    m_images[state] = image;
    update();
}

void ControlButton::setBackgroundImage(const StretchableImage &image, State state)
{
    m_backgrounds[state] = image;
    update();
}

void ControlButton::setTitle(const QString &title, State state)
{
    m_titles[state] = title;
    // The Normal title also becomes the base class text, so text() reports it.
    if (state == State::Normal)
        setText(title);
    update();
}

void ControlButton::setTitleColor(const QColor &color, State state)
{
    m_titleColors[state] = color;
    update();
}

void ControlButton::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void ControlButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

ControlButton::State ControlButton::currentState() const
{
    // Selected wins over pressed: a selected button held down still shows its selected look.
    if (m_selected)
        return State::Selected;
    return isDown() ? State::Highlighted : State::Normal;
}

// The value set for the current state, else the normal one.
template<typename T>
T ControlButton::pick(const QMap<State, T> &values) const
{
    // With no entry for the current state, the Normal entry is used. If that is missing too,
    // value() gives a default: an empty title, a null pixmap or an invalid colour.
    const auto found = values.constFind(currentState());
    if (found != values.constEnd())
        return *found;
    return values.value(State::Normal);
}

QString ControlButton::currentTitle() const
{
    return pick(m_titles);
}

QColor ControlButton::currentTitleColor() const
{
    const QColor color = pick(m_titleColors);
    // An invalid colour means none was set for the state or for Normal.
    return color.isValid() ? color : QColor(Qt::white);
}

QSize ControlButton::sizeHint() const
{
    return QSize(36, 36);
}

void ControlButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The default transparent colour skips the fill.
    if (m_backgroundColor.alpha() > 0)
        painter.fillRect(rect(), m_backgroundColor);
    const StretchableImage background = pick(m_backgrounds);
    background.draw(painter, rect());
    const QPixmap image = pick(m_images);
    if (!image.isNull()) {
        // Drawn at its own size, shrunk only to fit.
        QSize fit = image.deviceIndependentSize().toSize();
        // For example, a 48×24 image on a 36×36 button scales to 36×18 and is then centred.
        if (fit.width() > width() || fit.height() > height())
            fit = fit.scaled(QWidget::size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), fit);
        target.moveCenter(rect().center());
        painter.drawPixmap(target, image);
    }
    const QString title = currentTitle();
    if (!title.isEmpty()) {
        painter.setFont(font());
        painter.setPen(currentTitleColor());
        painter.drawText(rect(), Qt::AlignCenter, title);
    }
}

void ControlButton::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored, so the event goes on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The base class press handling is not called; the press is reported only through touchDown.
    m_tracking = true;
    m_inside = true;
    setDown(true);
    Q_EMIT touchDown();
}

void ControlButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_tracking)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    // Signals fire only when the pointer crosses the edge, not on every move.
    if (inside == m_inside)
        return;
    m_inside = inside;
    setDown(inside);
    if (inside)
        Q_EMIT dragEnter();
    else
        Q_EMIT dragExit();
}

void ControlButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A release without a tracked left press here, or of another button, does nothing.
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    const bool inside = rect().contains(event->position().toPoint());
    // The highlight is cleared before the signal, so handlers already see the Normal or Selected
    // look.
    setDown(false);
    if (inside)
        Q_EMIT touchUpInside();
    else
        Q_EMIT touchUpOutside();
}
