/*
 * Implements the dimming layer shared by alerts and action sheets. appendButton numbers buttons in
 * creation order and wires each click to dismissWithClickedButtonIndex. showOn attaches the layer
 * to a window, lets the subclass arrange it, then shows and raises it. Dismissal reports the index
 * once and deletes the layer.
 */
#include "platform/ui/ButtonOverlay.h"

#include "platform/ui/Window.h"

#include <QPainter>
#include <QPushButton>

ButtonOverlay::ButtonOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The layer starts hidden until showOn.
    QWidget::setVisible(false);
}

void ButtonOverlay::setHandler(QObject *context, Handler handler)
{
    m_context = context;
    m_handler = std::move(handler);
}

QString ButtonOverlay::buttonTitleAtIndex(int index) const
{
    QPushButton *button = m_buttons.value(index);
    return button ? button->text() : QString();
}

QStringList ButtonOverlay::buttonTitles() const
{
    QStringList titles;
    for (QPushButton *button : m_buttons)
        titles.append(button->text());
    return titles;
}

int ButtonOverlay::appendButton(const QString &title)
{
    auto *button = new QPushButton(title, this);
    // The index is the position in m_buttons and is captured by the click lambda, so a click
    // reports the number that appendButton returned.
    const int index = int(m_buttons.size());
    button->setObjectName(QStringLiteral("button%1").arg(index));
    connect(button, &QPushButton::clicked, this, [this, index] { dismissWithClickedButtonIndex(index, true); });
    m_buttons.append(button);
    return index;
}

void ButtonOverlay::showOn(QWidget *host)
{
    // Uses `host`'s top-level window when it is a Window, else the key window. If neither exists,
    // the layer is shown without being added to any window.
    Window *window = host ? qobject_cast<Window *>(host->window()) : nullptr;
    if (!window)
        window = Window::keyWindow();
    if (window)
        window->addOverlay(this);
    // arrange runs before show, so the panel is in place on the first paint.
    arrange();
    show();
    raise();
}

void ButtonOverlay::dismissWithClickedButtonIndex(int index, bool)
{
    // After the first dismissal, further clicks or calls are ignored.
    if (m_done)
        return;
    m_done = true;
    hide();
    Q_EMIT clickedButtonAtIndex(index);
    if (m_context && m_handler)
        m_handler(index);
    // The layer is deleted from the event loop, so no caller may keep using it after a dismissal.
    deleteLater();
}

void ButtonOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Dims the whole window with black at alpha 102 of 255.
    painter.fillRect(rect(), QColor(0, 0, 0, 102));
}
