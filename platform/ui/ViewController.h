#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class NavigationController;
class NavigationItem;
class ProgressHUD;
class QWidget;
class Window;

// One screen. Its view is made on first use (loadView, then viewDidLoad); containers call the
// appearance hooks as it comes and goes. A closed screen stays alive until every hold()
// on it is dropped, so answers that arrive after it closed still run against a live screen.
class ViewController : public QObject {
    Q_OBJECT
public:
    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    // The screen's view, made on first use at the size its container gives it (its first
    // layout in viewDidLoad reads its real size); it is resized as the container lays out.
    QWidget *view();
    // The screen whose root view `view` is; nullptr for any other widget.
    static ViewController *controllerOfView(const QWidget *view);
    bool isViewLoaded() const { return !m_view.isNull(); }

    QString title() const;
    void setTitle(const QString &title);
    NavigationItem *navigationItem();

    // The nearest navigation controller holding this screen (or this screen, if it is one).
    NavigationController *navigationController() const;
    ViewController *parentViewController() const;
    Window *window() const;
    bool isAppeared() const { return m_appeared; }

    // Modal presentation: `controller` covers the window until dismissed.
    void presentViewController(ViewController *controller, bool animated, std::function<void()> completion = {});
    // On the presented screen or its presenter: closes the presented one.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewController *presentedViewController() const;
    ViewController *presentingViewController() const;

    // Pops the navigation stack back to the screen `count` below this one, closing this screen
    // and whatever was pushed over it; nothing when this screen is on no stack.
    void popToScreenBelow(int count = 1);

    // Takes the keyboard focus away from the fields of this screen (the keyboard goes).
    void endEditing();

    // Waiting indicator over `view`, blocking its touches, until hideHud().
    void showHudInView(QWidget *view, const QString &hint);
    void hideHud();
    // A 2 s text toast on the key window that lets touches through.
    void showHint(const QString &text);
    void showHint(const QString &text, double yOffset);  // showHint:yOffset:
    ProgressHUD *HUD() const;
    void setHUD(ProgressHUD *hud);

    // Keeps this screen alive while the returned token exists, even after it was closed.
    std::shared_ptr<void> hold();
    // Called by containers when the screen is closed: it is deleted once no hold remains.
    void releaseWhenIdle();
    // Runs once as the screen is closed, before it may live on a moment for pending work: a
    // screen that listens to services stops here.
    virtual void didClose() {}

    // Appearance, driven by containers; each calls the matching hook and forwards to the child
    // on screen (childForAppearance).
    void beginAppearance(bool appearing, bool animated);
    void endAppearance(bool appearing, bool animated);

    // Set by containers.
    void setParentViewController(ViewController *parent);

protected:
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { Q_UNUSED(animated) }
    virtual void viewDidAppear(bool animated) { Q_UNUSED(animated) }
    virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated) }
    virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated) }
    virtual ViewController *childForAppearance() const { return nullptr; }
    // The size `child`'s view takes inside this container's view; containers answer for the
    // bars they add. A plain screen gives its children its own size.
    virtual QSize sizeForChild(const ViewController *child) const;
    // The size of this screen's view: as laid out once loaded, else the size it will be given.
    QSize viewSize() const;

    // For loadView(): the view this screen shows.
    void setView(QWidget *view);

private:
    void maybeDelete();
    ViewController *rootController();

    QPointer<QWidget> m_view;
    QPointer<NavigationItem> m_navigationItem;
    QPointer<ViewController> m_parentController;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
    QPointer<ProgressHUD> m_HUD;
    int m_holds = 0;
    bool m_released = false;
    bool m_appeared = false;
    bool m_loading = false;
};
