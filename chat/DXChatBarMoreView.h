#pragma once

#include "chat/DXChatBarMoreViewDelegate.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <concepts>
#include <functional>

class ControlButton;
class QLabel;

// The panel under the input bar's strip while its more button is selected: take a picture,
// choose pictures, send a location, record a video and, in a one-to-one chat (type 0), voice
// and video calls. It only reports the taps.
class DXChatBarMoreView : public QWidget {
    Q_OBJECT
public:
    enum Type { SingleChat = 0, GroupChat = 1 };

    // Type 0 is 155 high, type 1 85; any other type keeps the height of `frame`.
    DXChatBarMoreView(const QRect &frame, int type, QWidget *parent = nullptr);

    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, DXChatBarMoreViewDelegate>
    void setDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }

    ControlButton *takePicButton() const { return m_takePic; }
    ControlButton *photoButton() const { return m_photo; }
    ControlButton *locationButton() const { return m_location; }
    ControlButton *videoButton() const { return m_video; }
    ControlButton *audioCallButton() const { return m_audioCall; }
    ControlButton *videoCallButton() const { return m_videoCall; }
    // Never made.
    ControlButton *fileButton() const { return nullptr; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Item {
        ControlButton *button;
        QLabel *caption;
        int row;
        int column;
    };

    void setupSubviewsForType(int type);
    ControlButton *addButton(int row, int column, const QString &image, const QString &caption,
                             const QColor &captionColor, std::function<void(DXChatBarMoreViewDelegate *)> action);
    void layoutSubviews();

    QPointer<QObject> m_delegateLifetime;
    DXChatBarMoreViewDelegate *m_delegate = nullptr;
    ControlButton *m_takePic = nullptr;
    ControlButton *m_photo = nullptr;
    ControlButton *m_location = nullptr;
    ControlButton *m_video = nullptr;
    ControlButton *m_audioCall = nullptr;
    ControlButton *m_videoCall = nullptr;
    QList<Item> m_items;
};
