#include "platform/ui/Window.h"

#include "platform/foundation/BuildSettings.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QResizeEvent>

namespace {
QList<QPointer<Window>> &windows()
{
    static QList<QPointer<Window>> list;
    return list;
}

const char kOverlayProperty[] = "velmoraOverlay";
} // namespace

QSize Window::defaultSize()
{
    const QStringList parts = BuildSettings::value(QStringLiteral("WindowSize"), QStringLiteral("375x667"))
                                  .split(QLatin1Char('x'));
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
        return QSize(parts[0].toInt(), parts[1].toInt());
    return QSize(375, 667);
}

QSize Window::mainScreenSize()
{
    Window *key = keyWindow();
    return key ? key->size() : defaultSize();
}

Window::Window(const QSize &size, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("window"));
    setFixedSize(size.isValid() ? size : defaultSize());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    windows().append(this);
}

Window::~Window()
{
    windows().removeAll(this);
}

void Window::showNotice(QWidget *notice, NoticeCover cover)
{
    if (!dropNotice(notice))
        connect(notice, &QObject::destroyed, &m_noticeWatch, [this, notice] { noticeGone(notice); });
    // The one drawn so far is covered once the new one is on the list: a message that goes
    // at this leaves it without uncovering anything.
    const QList<Notice> before = m_notices;
    m_notices.append(Notice{notice, std::move(cover)});
    if (!before.isEmpty())
        before.last().cover(true);
}

void Window::noticeGone(QWidget *notice)
{
    const bool drawn = !m_notices.isEmpty() && m_notices.last().widget == notice;
    if (!dropNotice(notice) || !drawn || m_notices.isEmpty())
        return;
    m_notices.last().cover(false);
}

bool Window::dropNotice(QWidget *notice)
{
    for (qsizetype i = 0; i < m_notices.size(); ++i) {
        if (m_notices.at(i).widget == notice) {
            m_notices.removeAt(i);
            return true;
        }
    }
    return false;
}

Window *Window::keyWindow()
{
    QList<QPointer<Window>> &list = windows();
    list.removeAll(nullptr);
    return list.isEmpty() ? nullptr : list.last().data();
}

void Window::setRootViewController(ViewController *controller)
{
    if (m_root == controller)
        return;
    QPointer<ViewController> old = m_root;
    if (old) {
        old->beginAppearance(false, false);
        if (old->isViewLoaded()) {
            old->view()->hide();
            old->view()->setParent(nullptr);
        }
        old->endAppearance(false, false);
    }
    m_root = controller;
    if (controller) {
        QWidget *view = controller->view();
        controller->beginAppearance(true, false);
        view->setParent(this);
        view->setGeometry(rect());
        view->lower();
        view->show();
        controller->endAppearance(true, false);
    }
}

ViewController *Window::rootViewController() const
{
    return m_root;
}

void Window::addOverlay(QWidget *view)
{
    view->setParent(this);
    view->setProperty(kOverlayProperty, true);
    view->setGeometry(rect());
    view->raise();
}

void Window::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setGeometry(rect());
    for (QObject *child : children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (view && view->property(kOverlayProperty).toBool())
            view->setGeometry(rect());
    }
}

void Window::bringToFront()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// Overrides are not reached from QWidget's destructor, so a window being destroyed reports nothing.
void Window::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Q_EMIT onScreenChanged(isOnScreen());
}

void Window::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT onScreenChanged(false);
}

void Window::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Q_EMIT onScreenChanged(isOnScreen());
}
