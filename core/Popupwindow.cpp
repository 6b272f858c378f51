/*
 * One shared instance keeps a dimming view as its host layer. setShowContentView puts a caller's
 * view on the dimmed, screen-sized host. setContentView followed by show(anchor) hangs the host
 * under a widget, with a white backing label sized to the content. Each content setter first drops
 * every other child view, a touch on the host hides it, and hide leaves the content in place.
 */
#include "core/Popupwindow.h"

#include "core/DimmingView.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/Window.h"

#include <QLabel>

Popupwindow *Popupwindow::shareInstance()
{
    return SharedInstance<Popupwindow>::holder().get();
}

Popupwindow::Popupwindow()
    : m_view(new DimmingView(Qt::transparent))
{
    m_view->setObjectName(QStringLiteral("Popupwindow"));
    // Touches that reach the host itself close it.
    m_view->setTouchesBegan([this](QMouseEvent *) { hide(); });
}

Popupwindow::~Popupwindow()
{
    delete m_view.data();
}

QWidget *Popupwindow::view() const
{
    return m_view;
}

Popupwindow *Popupwindow::setShowContentView(QWidget *view)
{
    if (!view || !m_view)
        return this;
    removeSubviews(view);
    m_view->setGeometry(DimmingView::screenBounds());
    m_view->setColour(QColor::fromRgbF(0, 0, 0, 0.35));
    view->setParent(m_view);
    view->show();
    // m_isShown becomes true only when showOnKeyWindow reports success.
    if (m_view->showOnKeyWindow())
        m_isShown = true;
    return this;
}

Popupwindow *Popupwindow::hide()
{
    m_isShown = false;
    if (m_view)
        m_view->hide();
    return this;
}

Popupwindow *Popupwindow::setContentView(QWidget *view)
{
    if (!view || !m_view)
        return this;
    removeSubviews(view);
    // Built with an empty frame and before the view, which is then raised above it; show(anchor)
    // gives it its size.
    m_backLab = new PlainLabel(m_view);
    m_backLab->setObjectName(QStringLiteral("PopupwindowBackLab"));
    m_backLab->setGeometry(QRect());
    m_backLab->show();
    view->setParent(m_view);
    view->show();
    view->raise();
    return this;
}

Popupwindow *Popupwindow::show(QWidget *anchor)
{
    Window *window = Window::keyWindow();
    if (!anchor || !window || !m_view)
        return this;
    // The anchor's top in window coordinates; e.g. top 100 and height 44 put the host at y 144.
    const int top = window->mapFromGlobal(anchor->mapToGlobal(QPoint(0, 0))).y();
    const int below = top + anchor->height();
    const int contentHeight = computeContentHeightByChilds();
    // Down to the bottom of the window, or further when the content is taller.
    m_view->setParent(window);
    // For example, in an 800 px window with 300 px of content, the height is max(300, 656) = 656.
    m_view->setGeometry(0, below, window->width(), qMax(contentHeight, window->height() - below));
    if (m_backLab) {
        m_backLab->setStyleSheet(QStringLiteral("background: white;"));
        m_backLab->setGeometry(0, 0, window->width(), contentHeight);
    }
    m_view->show();
    m_view->raise();
    m_isShown = true;
    return this;
}

int Popupwindow::computeContentHeightByChilds() const
{
    int height = 0;
    if (!m_view)
        return height;
    for (QObject *child : m_view->children()) {
        if (auto *view = qobject_cast<QWidget *>(child))
            height += view->y() + view->height();
    }
    return height;
}

void Popupwindow::removeSubviews(QWidget *keep)
{
    for (QObject *child : m_view->children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view || view == keep)
            continue;
        // It may be the box whose button is being handled: it goes once that is over.
        view->hide();
        // Unparented at once, so this view is no longer among the host's children before
        // deleteLater runs.
        view->setParent(nullptr);
        view->deleteLater();
    }
}
