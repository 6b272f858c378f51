/*
 * Keeps its screens as QPointers, so a screen deleted elsewhere drops out of viewControllers().
 * Every stack change goes through replaceStack(). It parents the new screens, runs the appearance
 * calls on old and new tops, then showTop(). Last it releases screens that left. showTop() does
 * nothing until loadView() has built the bar and stacked content; loadView() then calls it itself.
 * The bar shows the top screen's item, with its back title taken from the screen below.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"

#include <QStackedLayout>
#include <QVBoxLayout>

NavigationController::NavigationController(ViewController *root, QObject *parent)
    : ViewController(parent)
{
    // The root joins before any view exists, so no appearance calls run.
    if (root)
        replaceStack({root}, false);
}

void NavigationController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("navigationView"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new NavigationBar(view);
    m_content = new QWidget(view);
    m_contentLayout = new QStackedLayout(m_content);
    column->addWidget(m_bar);
    column->addWidget(m_content, 1);
    // Applies a bar-hidden setting made before the view loaded.
    m_bar->setVisible(!m_barHidden);
    connect(m_bar, &NavigationBar::backTapped, this, [this] { popViewControllerAnimated(true); });
    setView(view);
    showTop();
}

QList<ViewController *> NavigationController::viewControllers() const
{
    QList<ViewController *> list;
    // Screens already deleted are skipped, so the list may be shorter than m_stack.
    for (const auto &controller : m_stack) {
        if (controller)
            list.append(controller);
    }
    return list;
}

ViewController *NavigationController::topViewController() const
{
    const QList<ViewController *> list = viewControllers();
    return list.isEmpty() ? nullptr : list.last();
}

ViewController *NavigationController::visibleViewController() const
{
    if (ViewController *presented = presentedViewController())
        return presented;
    return topViewController();
}

void NavigationController::pushViewController(ViewController *controller, bool animated)
{
    QList<ViewController *> list = viewControllers();
    list.append(controller);
    replaceStack(list, animated);
}

ViewController *NavigationController::popViewControllerAnimated(bool animated)
{
    QList<ViewController *> list = viewControllers();
    // The root is never popped. With one screen or none, nothing changes and nullptr is returned.
    if (list.size() < 2)
        return nullptr;
    ViewController *popped = list.takeLast();
    replaceStack(list, animated);
    return popped;
}

QList<ViewController *> NavigationController::popToViewController(ViewController *controller, bool animated)
{
    QList<ViewController *> list = viewControllers();
    const qsizetype index = list.indexOf(controller);
    // A screen not on the stack leaves it unchanged and returns an empty list.
    if (index < 0)
        return {};
    // Example: with A, B, C, D, popping to B (index 1) returns C, D and leaves A, B.
    const QList<ViewController *> popped = list.mid(index + 1);
    replaceStack(list.mid(0, index + 1), animated);
    return popped;
}

QList<ViewController *> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    const QList<ViewController *> list = viewControllers();
    if (list.isEmpty())
        return {};
    return popToViewController(list.first(), animated);
}

void NavigationController::setViewControllers(const QList<ViewController *> &controllers, bool animated)
{
    replaceStack(controllers, animated);
}

void NavigationController::replaceStack(const QList<ViewController *> &controllers, bool animated)
{
    ViewController *oldTop = topViewController();
    ViewController *newTop = controllers.isEmpty() ? nullptr : controllers.last();
    const bool onScreen = isAppeared();
    const bool topChanges = oldTop != newTop;

    // Screens join the stack before their views load, so they load at the stack's size.
    QList<ViewController *> leaving = viewControllers();
    for (ViewController *controller : controllers) {
        // Screens kept in the new list are not released, even when their position changes.
        leaving.removeAll(controller);
        controller->setParent(this);
        controller->setParentViewController(this);
    }
    // The new top's view loads after parenting, so its size comes from sizeForChild().
    if (onScreen && topChanges && newTop)
        newTop->view();
    // Order: old top begins disappearing, new top begins appearing, the stack swaps, then both end
    // in that same order. These run only while on screen and only when the top screen changes.
    if (onScreen && topChanges && oldTop)
        oldTop->beginAppearance(false, animated);
    if (onScreen && topChanges && newTop)
        newTop->beginAppearance(true, animated);

    m_stack.clear();
    for (ViewController *controller : controllers)
        m_stack.append(controller);
    showTop();

    if (onScreen && topChanges && oldTop)
        oldTop->endAppearance(false, animated);
    if (onScreen && topChanges && newTop)
        newTop->endAppearance(true, animated);
    // Leaving views come out of the stacked layout only after showTop() has made the new top
    // current.
    for (ViewController *controller : std::as_const(leaving)) {
        if (controller->isViewLoaded() && m_contentLayout)
            m_contentLayout->removeWidget(controller->view());
        controller->releaseWhenIdle();
    }
    Q_EMIT stackChanged();
}

void NavigationController::showTop()
{
    if (!isViewLoaded() || !m_contentLayout)
        return;
    const QList<ViewController *> list = viewControllers();
    ViewController *top = list.isEmpty() ? nullptr : list.last();
    if (!top) {
        // An empty stack clears the bar's item and title.
        m_bar->setItem(nullptr, false, {});
        return;
    }
    QWidget *view = top->view();
    // Each view is added to the stacked layout on its first showing and reused afterwards.
    if (m_contentLayout->indexOf(view) < 0)
        m_contentLayout->addWidget(view);
    m_contentLayout->setCurrentWidget(view);
    const ViewController *below = list.size() > 1 ? list.at(list.size() - 2) : nullptr;
    m_bar->setItem(top->navigationItem(), below != nullptr,
                   below ? const_cast<ViewController *>(below)->navigationItem()->backTitle() : QString());
}

QSize NavigationController::sizeForChild(const ViewController *) const
{
    const QSize own = viewSize();
    // Example: a 375 x 667 view gives children 375 x 603 (667 - 20 - 44). qMax keeps the height
    // from going negative.
    return m_barHidden ? own : QSize(own.width(), qMax(0, own.height() - NavigationBar::kStatusBarHeight - NavigationBar::kBarHeight));
}

void NavigationController::didClose()
{
    for (ViewController *controller : viewControllers())
        controller->didClose();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    // Stored even before the view loads, so loadView() can apply it.
    m_barHidden = hidden;
    if (m_bar)
        m_bar->setVisible(!hidden);
}
