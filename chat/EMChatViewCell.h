#pragma once

#include "chat/EMChatViewBaseCell.h"

class ActivityIndicator;
class ControlButton;

// A message row with, on own messages, the delivery state left of the bubble: a spinner while
// sending, a resend button when pending or failed, the read mark once the partner has read it.
class EMChatViewCell : public EMChatViewBaseCell {
    Q_OBJECT
public:
    // initWithMessageModel:reuseIdentifier:
    EMChatViewCell(const MessageModelPtr &model, const QString &reuseIdentifier, QWidget *parent = nullptr);

    // The row height for `model`, from the model alone (no row is built): the bubble's height
    // in whole points plus 25, at least 50 (70 for received group and chatroom rows), plus 8.
    static int tableViewHeightForRowWithObject(const MessageModel &model);
    // heightForBubbleWithObject of the model's bubble kind; 40 for kinds without a bubble.
    static double bubbleViewHeightForMessageModel(const MessageModel &model);
    // A new bubble for the model's kind; nullptr for kinds without one.
    static EMChatBaseBubbleView *bubbleViewForMessageModel(const MessageModel &model);

    // Own rows only; nullptr on received ones.
    QWidget *activityView() const { return m_activityView; }
    ActivityIndicator *activtiy() const { return m_activtiy; }
    ControlButton *retryButton() const { return m_retryButton; }
    QLabel *hasRead() const { return m_hasRead; }

protected:
    EMChatViewCell(const MessageModelPtr &model, const QString &reuseIdentifier, EMChatBaseBubbleView *bubble,
                   QWidget *parent);

    static int rowHeight(double bubbleHeight, const MessageModel &model);
    void layoutSubviews() override;

private:
    QWidget *m_activityView = nullptr;
    ActivityIndicator *m_activtiy = nullptr;
    ControlButton *m_retryButton = nullptr;
    QLabel *m_hasRead = nullptr;
};
