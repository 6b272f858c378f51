#pragma once

#include <QString>

class QTextEdit;
class QWidget;

// Everything the member does in the chat's input bar. Only the height report is required.
class DXMessageToolBarDelegate {
public:
    virtual ~DXMessageToolBarDelegate() = default;
    // The bar's height was set anew (also when a panel or keyboard as high as before came).
    virtual void didChangeFrameToHeight(int toHeight) = 0;
    // YES: voice input now.
    virtual void didStyleChangeToRecord(bool changedToRecord) { Q_UNUSED(changedToRecord); }
    virtual void inputTextViewDidBeginEditing(QTextEdit *inputTextView) { Q_UNUSED(inputTextView); }
    virtual void inputTextViewWillBeginEditing(QTextEdit *inputTextView) { Q_UNUSED(inputTextView); }
    // The Send key, or the face panel's send button with text present: the whole text.
    virtual void didSendText(const QString &text) { Q_UNUSED(text); }
    // Declared for completeness; the bar never sends it.
    virtual void didSendFace(const QString &face) { Q_UNUSED(face); }
    // The hold-to-talk reports, each with the recording overlay.
    virtual void didStartRecordingVoiceAction(QWidget *recordView) { Q_UNUSED(recordView); }
    virtual void didCancelRecordingVoiceAction(QWidget *recordView) { Q_UNUSED(recordView); }
    virtual void didFinishRecoingVoiceAction(QWidget *recordView) { Q_UNUSED(recordView); }
    virtual void didDragOutsideAction(QWidget *recordView) { Q_UNUSED(recordView); }
    virtual void didDragInsideAction(QWidget *recordView) { Q_UNUSED(recordView); }
};
