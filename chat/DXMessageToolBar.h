#pragma once

#include "chat/DXMessageToolBarDelegate.h"
#include "chat/FacialViewDelegate.h"
#include "platform/ui/KeyboardFrames.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <concepts>

class ControlButton;
class QLabel;
class QTextEdit;

// The chat's input bar: a text view that grows up to maxTextInputViewHeight and sends on the
// Send key, a switch to hold-to-talk, the face panel and the more panel below its strip, and
// the keyboard, which lies over the bar's lower part (the bar grows behind it). It keeps its
// bottom edge as its height changes and reports every change to its delegate; it never sends
// or records itself. It drives the recording overlay; the delegate adds the overlay to its
// screen when recording starts, and the bar takes it away when the finger lifts.
class DXMessageToolBar : public QWidget, public DXFaceDelegate {
    Q_OBJECT
public:
    // The height is raised to at least defaultHeight().
    explicit DXMessageToolBar(const QRect &frame, QWidget *parent = nullptr);
    ~DXMessageToolBar() override;

    static int defaultHeight() { return 46; }
    enum ButtonTag { StyleChangeTag = 0, FaceTag = 1, MoreTag = 2 };

    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, DXMessageToolBarDelegate>
    void setDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }

    void setFrame(const QRect &frame);

    QTextEdit *inputTextView() const { return m_inputTextView; }
    ControlButton *styleChangeButton() const { return m_styleChangeButton; }
    ControlButton *faceButton() const { return m_faceButton; }
    ControlButton *moreButton() const { return m_moreButton; }
    ControlButton *recordButton() const { return m_recordButton; }

    // The panels and the overlay, made on first use (most chats are opened to read); the bar
    // owns them. Replacing a panel that is shown hides it.
    QWidget *moreView();
    void setMoreView(QWidget *moreView);
    QWidget *faceView();
    QWidget *recordView();
    QWidget *toolbarView() const { return m_toolbarView; }

    double maxTextInputViewHeight() const { return m_maxTextInputViewHeight; }
    // Stores at most 200.
    void setMaxTextInputViewHeight(double height);

    void setBackgroundImage(const QPixmap &image);
    void setToolbarBackgroundImage(const QPixmap &image);

    bool isShowButtomView() const { return m_isShowButtomView; }
    // The panel shown below the strip, or none.
    QWidget *activityButtomView() const { return m_activityButtomView; }

    // Shows `bottomView` (none: no panel) below the strip; the panel shown already changes nothing.
    void willShowBottomView(QWidget *bottomView);
    // Ends editing, unselects the face and more buttons and hides the panel.
    bool endEditing();
    // The touch ended inside as far as the overlay knows; it goes, the delegate is not told.
    void cancelTouchRecord();

    // DXFaceDelegate
    void selectedFacialView(const QString &face, bool isDelete) override;
    void sendFace() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupSubviews();
    void layoutStrip();
    void buttonAction(ControlButton *button);
    void willShowBottomHeight(int bottomHeight);
    void keyboardWillChangeFrame(const KeyboardFrames::Change &change);
    void willShowKeyboardFromFrame(const QRect &beginFrame, const QRect &toFrame);
    double getTextViewContentH() const;
    void willShowInputTextViewToHeight(double toHeight);
    void applyTextHeight();
    void sendText();
    void showInputMode(bool voice);
    void dropKeyboard();
    void backToTyping();
    void takeAway(QWidget *view);
    DXMessageToolBarDelegate *delegate() const { return m_delegateLifetime ? m_delegate : nullptr; }

    void recordButtonTouchDown();
    void recordDragOutside();
    void recordDragInside();
    void recordButtonTouchUpInside();
    void recordButtonTouchUpOutside();

    QPointer<QObject> m_delegateLifetime;
    DXMessageToolBarDelegate *m_delegate = nullptr;

    QLabel *m_backgroundImageView = nullptr;
    QWidget *m_toolbarView = nullptr;
    QLabel *m_toolbarBackgroundImageView = nullptr;
    QTextEdit *m_inputTextView = nullptr;
    ControlButton *m_styleChangeButton = nullptr;
    ControlButton *m_faceButton = nullptr;
    ControlButton *m_moreButton = nullptr;
    ControlButton *m_recordButton = nullptr;
    QPointer<QWidget> m_moreView;
    QPointer<QWidget> m_faceView;
    QPointer<QWidget> m_recordView;
    QPointer<QWidget> m_activityButtomView;

    double m_maxTextInputViewHeight = 200;
    double m_previousTextViewContentHeight = 0;
    bool m_isShowButtomView = false;
    QPixmap m_backgroundImage;
    QPixmap m_toolbarBackgroundImage;
};
