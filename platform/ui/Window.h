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

    // Adds `view` as a full-window layer above everything shown so far.
    void addOverlay(QWidget *view);

    // Messages (toasts, the notice panel's texts) are read one at a time, each for its full
    // time: a newer one waits in line until the one drawn has been up `holdMs`, then takes its
    // place, and the one drawn goes (`goAway`) if it is still up. `show` draws the message when
    // its turn comes. A message that says what the last one in line says is not taken (false).
    // Waiting boxes are no messages: they stay drawn beneath, and keep no message waiting.
    bool showMessage(QObject *message, const QString &says, int holdMs, std::function<void()> show,
                     std::function<void()> goAway);
    // `message` has gone, or is no longer wanted: it leaves the line, and the next one is drawn.
    void messageGone(QObject *message);
    // Raises `notice` (the waiting panel) over the screens, under the message drawn.
    void raiseNotice(QWidget *notice);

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

    QPointer<ViewController> m_root;
    QList<Message> m_messages; // the first one is drawn once m_messageDrawn
    bool m_messageDrawn = false;
    Timer *m_messageHold;
    // The context of the messages' destroyed connections: it goes before the window's
    // children, which are messages too.
    QObject m_watch;
};
