#pragma once

#include <QPointer>
#include <QWidget>

class ViewController;

// The app's one window, phone-sized and portrait. It shows the root screen, screens presented
// over it, and in-window overlays (HUDs, toasts, alerts) above everything.
class Window : public QWidget {
    Q_OBJECT
public:
    // Size in points; "WindowSize" in the build settings ("375x667") overrides the default.
    explicit Window(const QSize &size = {}, QWidget *parent = nullptr);
    ~Window() override;

    // The window HUDs and toasts go to: the most recently made window that still exists.
    static Window *keyWindow();

    void setRootViewController(ViewController *controller);
    ViewController *rootViewController() const;

    // Adds `view` as a full-window layer above everything shown so far.
    void addOverlay(QWidget *view);

    static QSize defaultSize();
    // The size screens lay themselves out for: the key window's, else the default.
    static QSize mainScreenSize();

    // Shown and not minimised: what a desktop has in place of an app in the foreground.
    bool isOnScreen() const { return isVisible() && !isMinimized(); }
    // Restores a minimised window, raises it above the others and gives it the focus.
    void bringToFront();

Q_SIGNALS:
    // The window was shown, hidden, minimised or restored; not sent while it is destroyed.
    void onScreenChanged(bool onScreen);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QPointer<ViewController> m_root;
};
