#pragma once

#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

class NavigationBar;
class QStackedLayout;

// A stack of screens under one navigation bar. Screens pushed are owned by the controller;
// screens popped are closed (see ViewController::releaseWhenIdle).
class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewController *root = nullptr, QObject *parent = nullptr);  // initWithRootViewController:

    void pushViewController(ViewController *controller, bool animated);
    ViewController *popViewControllerAnimated(bool animated);
    QList<ViewController *> popToViewController(ViewController *controller, bool animated);  // popToViewController:animated:
    QList<ViewController *> popToRootViewControllerAnimated(bool animated);
    void setViewControllers(const QList<ViewController *> &controllers, bool animated);  // setViewControllers:animated:

    QList<ViewController *> viewControllers() const;
    ViewController *topViewController() const;
    // The presented screen when there is one, else the top of the stack.
    ViewController *visibleViewController() const;

    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);  // setNavigationBarHidden:animated:
    NavigationBar *navigationBar() const { return m_bar; }

    // Closing the stack closes every screen on it.
    void didClose() override;

Q_SIGNALS:
    void stackChanged();

protected:
    void loadView() override;
    ViewController *childForAppearance() const override { return topViewController(); }
    QSize sizeForChild(const ViewController *child) const override;

private:
    // Puts `controllers` in place of the stack, closing those that left it.
    void replaceStack(const QList<ViewController *> &controllers, bool animated);
    void showTop();

    QList<QPointer<ViewController>> m_stack;
    NavigationBar *m_bar = nullptr;
    QWidget *m_content = nullptr;
    QStackedLayout *m_contentLayout = nullptr;
    bool m_barHidden = false;
};
