#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Window.h"

#include <QLabel>

class Timer;

// The app-wide notice panel: a dark rounded panel centred on the window with a spinner and a
// caption, or a result image with a message that goes away by itself after
// 1.2 s + 0.05 s per character. Screens call the class operations without holding it. It is
// one of the window's notices, drawn one at a time: a newer one (a screen's waiting box, a
// toast) sends a message away at once, and hides the spinner until it has gone.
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

    void hudMake(const QString &text, Image image, bool spin, bool hide);
    void hudCreate();
    void hudDestroy();
    void hudSize();
    void hudPosition();
    int keyboardHeight() const;
    void hudShow();
    void hudHide();
    // The panel is gone: at the end of the hide, or at once when a newer notice covers a message.
    void hudGone();
    void timedHide();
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
    bool m_selfHiding = false; // a message, not a spinner
};
