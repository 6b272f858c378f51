#pragma once

#include "chat/MessageModel.h"
#include "platform/ui/StretchableImage.h"

#include <QPoint>
#include <QVariantMap>
#include <QWidget>

// The view inside a message row that shows one message's content on a background pointing to
// the sender's side. One subclass per kind; a tap posts a router event up to the chat screen.
class EMChatBaseBubbleView : public QWidget {
    Q_OBJECT
public:
    // The background's arrow on the sender's side and the content's inset on every side.
    static constexpr int kArrowWidth = 5;
    static constexpr int kContentInset = 8;

    explicit EMChatBaseBubbleView(QWidget *parent = nullptr);

    MessageModelPtr model() const { return m_model; }
    // Shows `model`; every visible property is set anew, so a reused row keeps nothing.
    virtual void setModel(const MessageModelPtr &model);
    // The bubble's size for its model.
    virtual QSize sizeThatFits(const QSize &size) const;
    void sizeToFit() { resize(sizeThatFits(size())); }
    // The bubble height for a model, without a bubble: the rows' heights come from it.
    static double heightForBubbleWithObject(const MessageModel &model);

    // Where the content goes: x 8 on own messages (arrow on the right), 13 on received ones.
    QRect contentFrame() const;
    // "chat_sender_bg" or "chat_receiver_bg"; empty before a model.
    QString backgroundImageName() const { return m_backgroundName; }

protected:
    // The tap at `point` (bubble coordinates).
    virtual void bubbleViewPressed(const QPoint &point);
    // Posts `name` with {"message": the model} and `extra`.
    void routeEvent(const char *name, const QVariantMap &extra = {});
    virtual void layoutSubviews() {}

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    MessageModelPtr m_model;
    QString m_backgroundName;
    StretchableImage m_background;
    QPoint m_pressPoint;
    bool m_pressed = false;
};
