#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class Timer;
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

    // Adds `view` as a full-window layer above everything shown so far. While shown (the
    // topmost one shown) it holds the keyboard: keys go to its fields, or nowhere, never to a
    // field behind it; the field that had the keyboard before gets it back when it goes.
    void addOverlay(QWidget *view);

    // Messages (toasts, the notice panel's texts) are read one at a time, each for its full
    // time: a newer one waits in line until the one drawn has been up `holdMs`, then takes its
    // place, and the one drawn goes (`goAway`) if it is still up. `show` draws the message when
    // its turn comes. A message that says what the last one in line says is not taken (false).
    // Waiting boxes are no messages: they keep no message waiting, and hide beneath the one
    // drawn (drawnMessage) until it goes, so that one box is in sight at a time.
    bool showMessage(QObject *message, const QString &says, int holdMs, std::function<void()> show,
                     std::function<void()> goAway);
    // `message` has gone, or is no longer wanted: it leaves the line, and the next one is drawn.
    void messageGone(QObject *message);
    // Raises `notice` (the waiting panel) over the screens, under the message drawn.
    void raiseNotice(QWidget *notice);
    // The message drawn now; nullptr when none is.
    QObject *drawnMessage() const;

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
    // Another message is drawn, or none any more (drawnMessage).
    void drawnMessageChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Message {
        QObject *object;
        QString says;
        int holdMs;
        std::function<void()> show;
        std::function<void()> goAway;
    };
    // Draws the first message in line when none is drawn; sends the drawn one away once its
    // time is up and another waits.
    void nextMessage();
    void drawNextMessage();
    // The topmost overlay shown holds the keyboard: keys go to its own fields, or nowhere.
    void overlayShown(QWidget *overlay);
    void overlayGone(QWidget *overlay);
    QWidget *keyboardHolder() const;
    void keepFocusInHolder(QWidget *old, QWidget *now);

    QPointer<ViewController> m_root;
    QList<Message> m_messages; // the first one is drawn once m_messageDrawn
    bool m_messageDrawn = false;
    // The drawn message drawnMessageChanged last told of; compared only, never used: it may be gone.
    const QObject *m_announced = nullptr;
    Timer *m_messageHold;
    struct Holder {
        QPointer<QWidget> overlay;
        QPointer<QWidget> focusBefore; // given the keyboard back when the overlay goes
    };
    QList<Holder> m_holders; // in the order shown; the last one holds the keyboard
    // The context of the connections that reach the members above (messages and overlays
    // destroyed, the focus moving): it goes before them and the window's children.
    QObject m_watch;
};
