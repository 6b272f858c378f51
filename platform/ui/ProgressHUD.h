#pragma once

#include <QPointer>
#include <QWidget>

class ActivityIndicator;
class QLabel;
class Timer;
class Window;

// A rounded dark box centred over the view it is added to, with a spinner and a caption or
// with text only. While shown it covers that whole view; with user interaction off it lets
// every touch through. A toast is one of its window's messages, read one at a time; a waiting
// box keeps out of sight while a message is drawn (still taking the touches it takes) and
// shows again when none is.
class ProgressHUD : public QWidget {
    Q_OBJECT
public:
    // Determinate: a ring filled as far as progress() says, over the caption.
    enum class Mode { Indeterminate, Determinate, Text };

    // Added to `host`, covering its bounds, and kept that size.
    explicit ProgressHUD(QWidget *host);

    // A 2 s text toast on the key window that lets touches through, shown once the message
    // drawn before it has been read; nullptr without a window, or when it repeats the last
    // message in line.
    static ProgressHUD *showToast(const QString &text, double yOffset = 0);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    // 0 to 1 (clamped); drawn in the determinate mode.
    void setProgress(double progress);
    double progress() const { return m_progress; }
    void setLabelText(const QString &text);
    QString labelText() const;
    void setMargin(int margin);
    void setYOffset(double offset);
    double yOffset() const { return m_yOffset; }
    void setUserInteractionEnabled(bool enabled);
    bool isUserInteractionEnabled() const;
    void setRemoveFromSuperViewOnHide(bool remove) { m_removeOnHide = remove; }

    void showAnimated(bool animated);
    void hideAnimated(bool animated);
    void hideAnimated(bool animated, double delaySeconds);  // hideAnimated:afterDelay:
    bool isShown() const { return m_shown; }

Q_SIGNALS:
    void wasHidden();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutBox();
    // Hides the box while its window draws a message, and shows it again after.
    void followMessages();
    void updateCovered();

    Mode m_mode = Mode::Indeterminate;
    ActivityIndicator *m_spinner;
    QLabel *m_label;
    Timer *m_hideTimer;
    int m_margin = 20;
    double m_yOffset = 0;
    double m_progress = 0;
    bool m_removeOnHide = false;
    bool m_shown = false;
    // A toast: the window whose line of messages it is in, until it goes.
    QPointer<Window> m_messageWindow;
    // A waiting box: the window whose messages it hides beneath, and whether one is drawn now.
    QPointer<Window> m_coverWindow;
    bool m_covered = false;
    QRect m_box;
    QRect m_ring;
};
