#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <optional>

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Window.h"

#include <QLabel>

class Timer;

// The app-wide notice panel: a dark rounded panel centred on the window with a spinner and a
// caption, or a result image with a message that goes away by itself after
// 1.2 s + 0.05 s per character. Screens call the class operations without holding it. Its
// messages are among the window's, read one at a time, each for its full time; the spinner
// waits beneath a message, out of sight (a toast's too), and shows again when it goes, until
// dismiss().
class NoticeHUD : public QObject {
    Q_OBJECT
public:
    static NoticeHUD *shared();
    static void resetShared();

    static void show(const QString &text);
    static void show(const QString &text, bool interaction);  // show:Interaction:
    static void showCustom(const QString &text, bool interaction);
    static void showSuccess(const QString &text);
    static void showSuccess(const QString &text, bool interaction);
    static void showError(const QString &text);
    static void showError(const QString &text, bool interaction);
    static void showPrompt(const QString &text);
    static void showPrompt(const QString &text, bool interaction);
    static void dismiss();

    NoticeHUD();
    ~NoticeHUD() override;

    // Touches outside the panel reach the screen beneath when true; when false a dimming
    // layer over the whole window takes every touch.
    bool interaction() const { return m_interaction; }
    Window *window() const;
    QWidget *background() const { return m_background; }
    QWidget *hud() const { return m_hud; }
    QLabel *label() const { return m_label; }
    QLabel *image() const { return m_image; }
    ActivityIndicator *spinner() const { return m_spinner; }
    bool isShown() const { return m_shown; }

    // How long a self-hiding panel with `text` stays, in milliseconds.
    static int selfHideDelay(const QString &text);

private:
    enum class Image { None, Success, Error, Prompt };
    struct Content {
        QString text;
        Image image = Image::None;
        bool interaction = true;
    };

    // Puts a self-hiding message in the window's line; drawn in its turn.
    void queueMessage(const Content &message);
    // The spinner with `text` until dismissed, beneath any message drawn.
    void startWaiting(const Content &waiting);
    void stopWaiting();
    // The message drawn has been read: the spinner shows again, or the panel goes.
    void endMessage();
    void hudMake(const Content &content, bool spin);
    void hudCreate();
    void hudDestroy();
    void hudSize();
    void hudPosition();
    int keyboardHeight() const;
    void hudShow();
    // The panel out of sight while the window draws a message that is not its own.
    void updateCovered();
    void hudHide();
    // The end of the hide animation.
    void hudGone();
    static QPixmap imageFor(Image image);
    // Read out by screen readers: "success", "error", "prompt".
    static QString imageName(Image image);

    bool m_interaction = true;
    QPointer<Window> m_window;
    QPointer<QWidget> m_background;
    QPointer<QWidget> m_hud;
    QPointer<ActivityIndicator> m_spinner;
    QPointer<QLabel> m_image;
    QPointer<QLabel> m_label;
    Timer *m_selfHideTimer;
    Timer *m_hideAnimation;
    bool m_shown = false;
    std::optional<Content> m_waiting;   // asked for by show(), until dismiss()
    QPointer<QObject> m_message;        // the message drawn now, as the window's line knows it
    QList<QObject *> m_queued;          // the messages in the line, drawn or waiting their turn
};
