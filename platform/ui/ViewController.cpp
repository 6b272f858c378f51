/*
 * Drives a screen's life. view() builds the view lazily at its container's size and runs
 * viewDidLoad once. Presentation hangs one presented controller at a time off a root controller,
 * and further presentations chain onto the top of that chain. beginAppearance and endAppearance
 * pair the will and did hooks down the childForAppearance chain. Closed screens are reparented to
 * an app-owned holder and deleted only once they are released and no hold remains; the view is
 * deleted with its controller, and a property on the view leads back to it.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QWidget>

namespace {
// Dynamic property set on each root view that points back at its controller, read by
// controllerOfView.
const char kControllerProperty[] = "velmoraViewController";

// Closed screens still held by pending work wait here; it dies with the application, so
// nothing outlives the app even when an answer never comes.
QObject *closedScreens()
{
    static QPointer<QObject> holder;
    // Made lazily as a child of the application object, so it and every screen parked under it are
    // destroyed with the application.
    if (!holder) {
        holder = new QObject(QCoreApplication::instance());
        holder->setObjectName(QStringLiteral("closedScreens"));
    }
    return holder;
}
} // namespace

ViewController::ViewController(QObject *parent)
    : QObject(parent)
{
}

ViewController::~ViewController()
{
    // Through the QPointer, nothing is deleted when the widget was already destroyed elsewhere.
    delete m_view.data();
}

QWidget *ViewController::view()
{
    // m_loading guards re-entry: a loadView that calls view() gets the current, possibly null,
    // view instead of loading again.
    if (!m_view && !m_loading) {
        m_loading = true;
        loadView();
        // A loadView override that sets no view still leaves the screen with an empty widget.
        if (!m_view)
            setView(new QWidget);
        // A new widget is 640 x 480 until a layout places it: the screen builds at its real size.
        m_view->resize(viewSize());
        // Cleared before viewDidLoad, so viewSize there reads the view's own, already resized,
        // size.
        m_loading = false;
        viewDidLoad();
    }
    return m_view;
}

QSize ViewController::viewSize() const
{
    // While loading, the view still has its default size, so the answer falls through to the
    // parent container, then to the presenter's window, then to the main screen.
    if (m_view && !m_loading)
        return m_view->size();
    if (m_parentController)
        return m_parentController->sizeForChild(this);
    // A root or presented screen covers its window.
    const Window *host = m_presenting ? m_presenting->window() : nullptr;
    return host ? host->size() : Window::mainScreenSize();
}

QSize ViewController::sizeForChild(const ViewController *) const
{
    return viewSize();
}

void ViewController::loadView()
{
    auto *view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    setView(view);
}

void ViewController::setView(QWidget *view)
{
    if (m_view == view)
        return;
    // The previous view is destroyed, so replacing a view discards its widgets.
    delete m_view.data();
    m_view = view;
    if (view)
        view->setProperty(kControllerProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

ViewController *ViewController::controllerOfView(const QWidget *view)
{
    // A widget that is not a root view carries no property, so the cast of the empty value gives
    // nullptr.
    return view ? qobject_cast<ViewController *>(view->property(kControllerProperty).value<QObject *>()) : nullptr;
}

QString ViewController::title() const
{
    // Reads without creating a navigation item, unlike setTitle.
    return m_navigationItem ? m_navigationItem->title() : QString();
}

void ViewController::setTitle(const QString &title)
{
    navigationItem()->setTitle(title);
}

NavigationItem *ViewController::navigationItem()
{
    if (!m_navigationItem)
        m_navigationItem = new NavigationItem(this);
    return m_navigationItem;
}

NavigationController *ViewController::navigationController() const
{
    // Walks up parentViewController links, starting with this screen itself.
    for (auto *controller = const_cast<ViewController *>(this); controller;
         controller = controller->parentViewController()) {
        if (auto *navigation = qobject_cast<NavigationController *>(controller))
            return navigation;
    }
    return nullptr;
}

Window *ViewController::window() const
{
    // The view's top-level widget, only when it is a Window; nullptr before the view loads.
    return m_view ? qobject_cast<Window *>(m_view->window()) : nullptr;
}

ViewController *ViewController::rootController()
{
    ViewController *root = this;
    while (root->parentViewController())
        root = root->parentViewController();
    return root;
}

void ViewController::presentViewController(ViewController *controller, bool animated, std::function<void()> completion)
{
    // Presentation always starts from the root of the containment chain; if that root already
    // presents a screen, the request passes to it, so nested presentations stack one above
    // another.
    ViewController *presenter = rootController();
    if (presenter->m_presented) {
        presenter->m_presented->presentViewController(controller, animated, std::move(completion));
        return;
    }
    // Falls back to the key window when the presenter's view is not yet in a Window.
    Window *host = presenter->window() ? presenter->window() : Window::keyWindow();
    // The presenter owns the presented controller until dismissal parks it under the closed-screen
    // holder.
    controller->setParent(presenter);
    presenter->m_presented = controller;
    controller->m_presenting = presenter;

    // Loaded before the hooks run, so they see a built view; the two begin calls and the two end
    // calls bracket the overlay being shown.
    QWidget *view = controller->view();
    presenter->beginAppearance(false, animated);
    controller->beginAppearance(true, animated);
    if (host)
        host->addOverlay(view);
    controller->view()->show();
    presenter->endAppearance(false, animated);
    controller->endAppearance(true, animated);
    // Nothing animates, so the completion runs before this call returns.
    if (completion)
        completion();
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    // Either end may call: a presenter closes what it presents, a presented screen goes through
    // its presenter, and a child inside a presented container goes through its root's presenter.
    ViewController *presenter = m_presented ? this : m_presenting.data();
    if (!presenter) {
        presenter = rootController()->m_presenting;
        if (!presenter) {
            if (completion)
                completion();
            return;
        }
    }
    QPointer<ViewController> presented = presenter->m_presented;
    if (!presented) {
        if (completion)
            completion();
        return;
    }
    // A screen presented over the closing one is closed first, without animation, so the chain
    // unwinds from the top.
    if (presented->m_presented)
        presented->dismissViewControllerAnimated(false);

    presented->beginAppearance(false, animated);
    presenter->beginAppearance(true, animated);
    if (presented->isViewLoaded())
        presented->view()->hide();
    presented->endAppearance(false, animated);
    presenter->endAppearance(true, animated);
    // Links are cut before release, so the closed screen no longer answers as presenter or
    // presented.
    presenter->m_presented = nullptr;
    presented->m_presenting = nullptr;
    presented->releaseWhenIdle();
    if (completion)
        completion();
}

void ViewController::beginAppearance(bool appearing, bool animated)
{
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    if (ViewController *child = childForAppearance())
        child->beginAppearance(appearing, animated);
}

void ViewController::endAppearance(bool appearing, bool animated)
{
    // Set before the did hook runs, so isAppeared already reads the new state inside viewDidAppear
    // or viewDidDisappear.
    m_appeared = appearing;
    if (appearing)
        viewDidAppear(animated);
    else
        viewDidDisappear(animated);
    if (ViewController *child = childForAppearance())
        child->endAppearance(appearing, animated);
}

std::shared_ptr<void> ViewController::hold()
{
    ++m_holds;
    QPointer<ViewController> self(this);
    // The token points at nothing; only its deleter matters. When the last copy goes, the count
    // drops and the screen may be deleted. With two tokens out, the screen lives until both are
    // dropped.
    return std::shared_ptr<void>(nullptr, [self](void *) {
        if (self) {
            --self->m_holds;
            self->maybeDelete();
        }
    });
}

void ViewController::releaseWhenIdle()
{
    // Order: flagged released, detached from its container, parked under the holder, hidden, told
    // through didClose, then deleted if no hold remains.
    m_released = true;
    m_parentController = nullptr;
    setParent(closedScreens());
    if (m_view)
        m_view->hide();
    didClose();
    maybeDelete();
}

void ViewController::maybeDelete()
{
    // The deletion is deferred, so the controller outlives the call chain that released it.
    if (m_released && m_holds == 0)
        deleteLater();
}

ProgressHUD *ViewController::HUD() const
{
    return m_HUD;
}

ViewController *ViewController::presentedViewController() const
{
    return m_presented;
}

ViewController *ViewController::presentingViewController() const
{
    return m_presenting;
}

ViewController *ViewController::parentViewController() const
{
    return m_parentController;
}

void ViewController::setParentViewController(ViewController *parent)
{
    m_parentController = parent;
    // A closed screen kept alive by a hold is open again once a container takes it back.
    if (parent)
        m_released = false;
}

void ViewController::setHUD(ProgressHUD *hud)
{
    m_HUD = hud;
}

void ViewController::popToScreenBelow(int count)
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    const QList<ViewController *> stack = navigation->viewControllers();
    const qsizetype index = stack.indexOf(this);
    // Example: with stack A B C and this screen as C, count 1 pops to B; a count past the bottom
    // clamps to A; the root, or a screen not on the stack, does nothing.
    if (index > 0)
        navigation->popToViewController(stack.at(qMax<qsizetype>(0, index - count)), true);
}

void ViewController::endEditing()
{
    QWidget *focused = QApplication::focusWidget();
    // Only a focused widget inside this screen's view loses focus; focus elsewhere is left alone.
    if (isViewLoaded() && focused && m_view->isAncestorOf(focused))
        focused->clearFocus();
}

void ViewController::showHudInView(QWidget *view, const QString &hint)
{
    // A second indicator replaces the first: hide the first so it cannot stay up unreachable.
    if (m_HUD) {
        m_HUD->hideAnimated(false);
        m_HUD->deleteLater();
    }
    auto *hud = new ProgressHUD(view);
    hud->setLabelText(hint);
    hud->showAnimated(true);
    setHUD(hud);
}

void ViewController::hideHud()
{
    // The pointer stays set after hiding; a later showHudInView deletes that HUD.
    if (m_HUD)
        m_HUD->hideAnimated(true);
}

void ViewController::showHint(const QString &text)
{
    showHint(text, 0);
}

void ViewController::showHint(const QString &text, double yOffset)
{
    ProgressHUD::showToast(text, yOffset);
}
