#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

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

    // Notices (the notice panel, waiting boxes, toasts) are drawn one at a time: the last one
    // shown. A notice is shown through here with what it does when a newer one covers it
    // (`covered` true: a message goes for good, a waiting box is not drawn while it waits on)
    // and when the newer one has gone (false); it goes through noticeGone(), or by being
    // destroyed.
    using NoticeCover = std::function<void(bool covered)>;
    void showNotice(QWidget *notice, NoticeCover cover);
    void noticeGone(QWidget *notice);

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
    struct Notice {
        QWidget *widget;
        NoticeCover cover;
    };
    // Takes `notice` off the list; false when it was not on it.
    bool dropNotice(QWidget *notice);

    QPointer<ViewController> m_root;
    QList<Notice> m_notices; // oldest first; the last one is drawn
    // The context of the notices' destroyed connections: it goes before the window's children,
    // which are notices too.
    QObject m_noticeWatch;
};
